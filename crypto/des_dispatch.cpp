// SPDX-License-Identifier: BSD-3-Clause
// Chooses the way through an ECB job: block by block (the block core of
// des_block_core.h) below kDesBitsliceMinBlocks, else with AVX-512 (where
// the processor and the operating system allow it) the byte-shuffle form
// from kDesBytesMinBlocks to kDesBytesMaxBlocks (below kDesBitsliceMinBlocks
// too) and the bit-sliced AVX-512 form above (it picks its
// own vector width by the block count), else the narrowest bit-sliced form that
// holds the job in one pass, among those this processor runs. 64-bit words
// serve only where general registers are 64 bits wide; the 32-bit build
// takes SSE2 instead when it can.
#include <atomic>

#include "crypto/cpu_features.h"
#include "crypto/des_bitslice.h"
#include "crypto/des_block_core.h"

namespace {

// -1, or the DesPath a test has forced.
std::atomic<int> g_forced{-1};

#if defined(__x86_64__) || defined(__aarch64__)
constexpr bool kWideRegisters = true;
#else
constexpr bool kWideRegisters = false;
#endif

}  // namespace

bool DesCpuSupports(DesPath path) {
  switch (path) {
    case DesPath::kBlockwise:
    case DesPath::kBitslice64: return true;
#if defined(__i386__) || defined(__x86_64__)
    case DesPath::kBitsliceSse2: return CpuHas(kCpuSse2);
    case DesPath::kBitsliceAvx2: return CpuHas(kCpuAvx2);
    case DesPath::kBitsliceAvx512:
    case DesPath::kBytesAvx512: return CpuHas(kCpuAvx512);
#else
    default: return false;
#endif
  }
  return false;
}

const char *DesPathName(DesPath path) {
  switch (path) {
    case DesPath::kBlockwise: return "block by block";
    case DesPath::kBitslice64: return "bit-sliced, 64-bit words";
    case DesPath::kBitsliceSse2: return "bit-sliced, SSE2";
    case DesPath::kBitsliceAvx2: return "bit-sliced, AVX2";
    case DesPath::kBitsliceAvx512: return "bit-sliced, AVX-512";
    case DesPath::kBytesAvx512: return "byte shuffles, AVX-512";
  }
  return "?";
}

DesPath DesChoosePath(size_t count) {
  const int forced = g_forced.load(std::memory_order_relaxed);
  if (forced >= 0) return DesPath(forced);
  const bool bytes = DesCpuSupports(DesPath::kBytesAvx512);
  if (bytes && count >= kDesBytesMinBlocks && count <= kDesBytesMaxBlocks) return DesPath::kBytesAvx512;
  if (count < kDesBitsliceMinBlocks) return DesPath::kBlockwise;
  if (DesCpuSupports(DesPath::kBitsliceAvx512)) return DesPath::kBitsliceAvx512;
  const bool sse2 = DesCpuSupports(DesPath::kBitsliceSse2), avx2 = DesCpuSupports(DesPath::kBitsliceAvx2);
  if (kWideRegisters && count <= 64) return DesPath::kBitslice64;
  if (avx2 && (count > 128 || !sse2)) return DesPath::kBitsliceAvx2;
  if (sse2) return DesPath::kBitsliceSse2;
  return DesPath::kBitslice64;
}

void DesEcbRun(const DesEcbJob &job) {
  const DesPath path = DesChoosePath(job.count);
  switch (path) {
    case DesPath::kBlockwise: DesBlockOpsInUse().ecb(job); break;
    case DesPath::kBitslice64: DesEcbBitslice64(job); break;
    case DesPath::kBitsliceSse2: DesEcbBitsliceSse2(job); break;
    case DesPath::kBitsliceAvx2: DesEcbBitsliceAvx2(job); break;
    case DesPath::kBitsliceAvx512: DesEcbBitsliceAvx512(job); break;
    case DesPath::kBytesAvx512: DesEcbBytesAvx512(job); break;
  }
}

bool DesForcePath(DesPath path) {
  if (!DesCpuSupports(path)) return false;
  g_forced.store(int(path), std::memory_order_relaxed);
  return true;
}

void DesClearForcedPath() { g_forced.store(-1, std::memory_order_relaxed); }
