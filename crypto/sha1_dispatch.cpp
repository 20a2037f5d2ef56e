// SPDX-License-Identifier: BSD-3-Clause
// Picks the SHA-1 compression for this processor: the SHA extensions when
// cpuid reports them, else the two-block schedule in AVX2 vectors, else the
// vector schedule built for AVX and BMI2, else the one for SSSE3, else the
// portable code.
#include <atomic>

#include "crypto/cpu_features.h"
#include "crypto/sha1.h"

namespace {

// The Sha1Path in force: the one a test has forced, or the best one once
// known; -1 until then. Threads racing to fill it all store the same.
std::atomic<int> g_active{-1};

unsigned Bit(Sha1Path path) { return 1u << int(path); }

unsigned CpuPaths() {
  unsigned paths = Bit(Sha1Path::kPortable);
  if (CpuHas(kCpuSsse3)) paths |= Bit(Sha1Path::kSsse3);
  if (CpuHas(kCpuAvx | kCpuBmi1 | kCpuBmi2)) paths |= Bit(Sha1Path::kAvxBmi2);
#if defined(__x86_64__)
  // x86-64 only: the two-block form was tuned and measured with the
  // sixteen general registers of x86-64; 32-bit code keeps the one-block
  // form.
  if (CpuHas(kCpuAvx2 | kCpuBmi1 | kCpuBmi2)) paths |= Bit(Sha1Path::kAvx2);
#endif
  if (CpuHas(kCpuSsse3 | kCpuSse41 | kCpuSha)) paths |= Bit(Sha1Path::kShaExtensions);
  return paths;
}

Sha1Path BestPath() {
  const unsigned paths = CpuPaths();
  for (int p = kSha1PathCount - 1; p > 0; --p)
    if (paths & (1u << p)) return Sha1Path(p);
  return Sha1Path::kPortable;
}

}  // namespace

bool Sha1CpuSupports(Sha1Path path) { return (CpuPaths() & Bit(path)) != 0; }

bool Sha1CpuHasShaExtensions() { return Sha1CpuSupports(Sha1Path::kShaExtensions); }

Sha1Path Sha1ActivePath() {
  int active = g_active.load(std::memory_order_relaxed);
  if (active < 0) {
    active = int(BestPath());
    g_active.store(active, std::memory_order_relaxed);
  }
  return Sha1Path(active);
}

const char *Sha1PathName(Sha1Path path) {
  switch (path) {
    case Sha1Path::kPortable: return "portable";
    case Sha1Path::kSsse3: return "SSSE3 schedule";
    case Sha1Path::kAvxBmi2: return "AVX and BMI2 schedule";
    case Sha1Path::kAvx2: return "AVX2 two-block schedule";
    case Sha1Path::kShaExtensions: return "SHA extensions";
  }
  return "?";
}

bool Sha1ForcePath(Sha1Path path) {
  if (!Sha1CpuSupports(path)) return false;
  g_active.store(int(path), std::memory_order_relaxed);
  return true;
}

void Sha1ClearForcedPath() { g_active.store(-1, std::memory_order_relaxed); }

void Sha1Compress(uint32_t state[5], const uint8_t *blocks, size_t count) {
  switch (Sha1ActivePath()) {
    case Sha1Path::kShaExtensions: Sha1CompressShaExtensions(state, blocks, count); break;
    case Sha1Path::kAvx2: Sha1CompressAvx2(state, blocks, count, nullptr, 0); break;
    case Sha1Path::kAvxBmi2: Sha1CompressAvxBmi2(state, blocks, count); break;
    case Sha1Path::kSsse3: Sha1CompressSsse3(state, blocks, count); break;
    case Sha1Path::kPortable: Sha1CompressPortable(state, blocks, count); break;
  }
}

void Sha1CompressMessage(uint32_t state[5], const uint8_t *blocks, size_t count, const uint8_t *tail,
                         size_t tailCount) {
  if (Sha1ActivePath() == Sha1Path::kAvx2) {
    Sha1CompressAvx2(state, blocks, count, tail, tailCount);
    return;
  }
  if (count > 0) Sha1Compress(state, blocks, count);
  Sha1Compress(state, tail, tailCount);
}
