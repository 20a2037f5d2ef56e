// SPDX-License-Identifier: BSD-3-Clause
// Chooses the block core once: AVX-512, else AVX2 (each with BMI1 and BMI2,
// which every such processor of note has) where the processor and the
// operating system allow it, else the portable core.
#include <atomic>
#include <initializer_list>

#include "crypto/cpu_features.h"
#include "crypto/des_block_core.h"

namespace {

// -1, or the DesBlockCore a test has forced.
std::atomic<int> g_forced{-1};

}  // namespace

bool DesBlockCoreSupported(DesBlockCore core) {
  switch (core) {
    case DesBlockCore::kPortable: return true;
    case DesBlockCore::kAvx2:
#if defined(__i386__) || defined(__x86_64__)
      return CpuHas(kCpuAvx2 | kCpuBmi1 | kCpuBmi2);
#else
      return false;
#endif
    case DesBlockCore::kAvx512:
#if defined(__i386__) || defined(__x86_64__)
      return CpuHas(kCpuAvx512 | kCpuAvx2 | kCpuBmi1 | kCpuBmi2);
#else
      return false;
#endif
  }
  return false;
}

const char *DesBlockCoreName(DesBlockCore core) {
  switch (core) {
    case DesBlockCore::kPortable: return "portable";
    case DesBlockCore::kAvx2: return "AVX2";
    case DesBlockCore::kAvx512: return "AVX-512";
  }
  return "?";
}

DesBlockCore DesActiveBlockCore() {
  const int forced = g_forced.load(std::memory_order_relaxed);
  if (forced >= 0) return DesBlockCore(forced);
  for (DesBlockCore core : {DesBlockCore::kAvx512, DesBlockCore::kAvx2})
    if (DesBlockCoreSupported(core)) return core;
  return DesBlockCore::kPortable;
}

const DesBlockOps &DesBlockOpsInUse() {
  switch (DesActiveBlockCore()) {
    case DesBlockCore::kAvx512: return kDesBlockAvx512;
    case DesBlockCore::kAvx2: return kDesBlockAvx2;
    case DesBlockCore::kPortable: break;
  }
  return kDesBlockPortable;
}

bool DesForceBlockCore(DesBlockCore core) {
  if (!DesBlockCoreSupported(core)) return false;
  g_forced.store(int(core), std::memory_order_relaxed);
  return true;
}

void DesClearForcedBlockCore() { g_forced.store(-1, std::memory_order_relaxed); }
