// SPDX-License-Identifier: BSD-3-Clause
// Chooses the block core once: AVX2 (with BMI1 and BMI2, which every AVX2
// processor of note has) where the processor and the operating system allow
// it, else the portable core.
#include <atomic>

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
  }
  return false;
}

const char *DesBlockCoreName(DesBlockCore core) {
  switch (core) {
    case DesBlockCore::kPortable: return "portable";
    case DesBlockCore::kAvx2: return "AVX2";
  }
  return "?";
}

DesBlockCore DesActiveBlockCore() {
  const int forced = g_forced.load(std::memory_order_relaxed);
  if (forced >= 0) return DesBlockCore(forced);
  return DesBlockCoreSupported(DesBlockCore::kAvx2) ? DesBlockCore::kAvx2 : DesBlockCore::kPortable;
}

const DesBlockOps &DesBlockOpsInUse() {
  return DesActiveBlockCore() == DesBlockCore::kAvx2 ? kDesBlockAvx2 : kDesBlockPortable;
}

bool DesForceBlockCore(DesBlockCore core) {
  if (!DesBlockCoreSupported(core)) return false;
  g_forced.store(int(core), std::memory_order_relaxed);
  return true;
}

void DesClearForcedBlockCore() { g_forced.store(-1, std::memory_order_relaxed); }
