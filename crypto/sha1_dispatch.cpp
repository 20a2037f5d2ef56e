// Picks the SHA-1 compression for this processor: the SHA extensions when
// cpuid reports them, the portable code otherwise.
#include <atomic>

#include "crypto/sha1.h"

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

namespace {

// 0 = not asked yet, 1 = portable, 2 = SHA extensions. Several threads may
// race to fill it; they all store the same answer.
std::atomic<int> g_cpuHasSha{0};
std::atomic<bool> g_forcePortable{false};

bool AskCpu() {
#if defined(__i386__) || defined(__x86_64__)
  unsigned a, b, c, d;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
  const bool ssse3 = (c & bit_SSSE3) != 0, sse41 = (c & bit_SSE4_1) != 0;
  if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
  const bool sha = (b & bit_SHA) != 0;
  return ssse3 && sse41 && sha;
#else
  return false;
#endif
}

}  // namespace

bool Sha1CpuHasShaExtensions() {
  int known = g_cpuHasSha.load(std::memory_order_relaxed);
  if (known == 0) {
    known = AskCpu() ? 2 : 1;
    g_cpuHasSha.store(known, std::memory_order_relaxed);
  }
  return known == 2;
}

void Sha1ForcePortable(bool force) { g_forcePortable.store(force, std::memory_order_relaxed); }

void Sha1Compress(uint32_t state[5], const uint8_t *blocks, size_t count) {
  if (Sha1CpuHasShaExtensions() && !g_forcePortable.load(std::memory_order_relaxed))
    Sha1CompressShaExtensions(state, blocks, count);
  else
    Sha1CompressPortable(state, blocks, count);
}
