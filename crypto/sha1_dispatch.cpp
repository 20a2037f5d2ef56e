// Picks the SHA-1 compression for this processor: the SHA extensions when
// cpuid reports them, else the vector schedule built for AVX and BMI2, else
// the one for SSSE3, else the portable code.
#include <atomic>

#include "crypto/sha1.h"

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

namespace {

// Bit p set: this processor runs Sha1Path p; bit 31 marks the answer as
// known. Several threads may race to fill it; they all store the same.
constexpr unsigned kKnown = 1u << 31;
std::atomic<unsigned> g_cpuPaths{0};
// -1, or the Sha1Path a test has forced.
std::atomic<int> g_forced{-1};

unsigned Bit(Sha1Path path) { return 1u << int(path); }

#if defined(__i386__) || defined(__x86_64__)
// The state components the operating system saves on a context switch
// (XCR0); AVX code is safe only when both SSE (bit 1) and AVX (bit 2) are.
unsigned long long SavedXState() {
  unsigned lo, hi;
  __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
  return (static_cast<unsigned long long>(hi) << 32) | lo;
}
#endif

unsigned AskCpu() {
  unsigned paths = Bit(Sha1Path::kPortable);
#if defined(__i386__) || defined(__x86_64__)
  unsigned a, b, c, d;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return paths;
  const bool ssse3 = (c & bit_SSSE3) != 0, sse41 = (c & bit_SSE4_1) != 0;
  const bool avx = (c & bit_AVX) != 0 && (c & bit_OSXSAVE) != 0 && (SavedXState() & 6) == 6;
  if (ssse3) paths |= Bit(Sha1Path::kSsse3);
  if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return paths;
  if (avx && (b & bit_BMI) != 0 && (b & bit_BMI2) != 0) paths |= Bit(Sha1Path::kAvxBmi2);
  if (ssse3 && sse41 && (b & bit_SHA) != 0) paths |= Bit(Sha1Path::kShaExtensions);
#endif
  return paths;
}

unsigned CpuPaths() {
  unsigned known = g_cpuPaths.load(std::memory_order_relaxed);
  if (known == 0) {
    known = AskCpu() | kKnown;
    g_cpuPaths.store(known, std::memory_order_relaxed);
  }
  return known;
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
  const int forced = g_forced.load(std::memory_order_relaxed);
  return forced >= 0 ? Sha1Path(forced) : BestPath();
}

const char *Sha1PathName(Sha1Path path) {
  switch (path) {
    case Sha1Path::kPortable:
      return "portable";
    case Sha1Path::kSsse3:
      return "SSSE3 schedule";
    case Sha1Path::kAvxBmi2:
      return "AVX and BMI2 schedule";
    case Sha1Path::kShaExtensions:
      return "SHA extensions";
  }
  return "?";
}

bool Sha1ForcePath(Sha1Path path) {
  if (!Sha1CpuSupports(path)) return false;
  g_forced.store(int(path), std::memory_order_relaxed);
  return true;
}

void Sha1ClearForcedPath() { g_forced.store(-1, std::memory_order_relaxed); }

void Sha1Compress(uint32_t state[5], const uint8_t *blocks, size_t count) {
  switch (Sha1ActivePath()) {
    case Sha1Path::kShaExtensions:
      Sha1CompressShaExtensions(state, blocks, count);
      break;
    case Sha1Path::kAvxBmi2:
      Sha1CompressAvxBmi2(state, blocks, count);
      break;
    case Sha1Path::kSsse3:
      Sha1CompressSsse3(state, blocks, count);
      break;
    case Sha1Path::kPortable:
      Sha1CompressPortable(state, blocks, count);
      break;
  }
}
