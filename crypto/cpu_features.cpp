// SPDX-License-Identifier: BSD-3-Clause
// cpuid once per process. Several threads may race to fill the cache; they
// all store the same value.
#include "crypto/cpu_features.h"

#include <atomic>

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

namespace {

constexpr unsigned kKnown = 1u << 31;
std::atomic<unsigned> g_features{0};

#if defined(__i386__) || defined(__x86_64__)
// The state components the operating system saves on a context switch
// (XCR0); AVX code is safe only when both SSE (bit 1) and AVX (bit 2) are,
// AVX-512 code only when the opmask and both halves of the ZMM state (bits
// 5 to 7) are as well.
unsigned long long SavedXState() {
  unsigned lo, hi;
  __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
  return (static_cast<unsigned long long>(hi) << 32) | lo;
}
#endif

unsigned AskCpu() {
  unsigned f = 0;
#if defined(__i386__) || defined(__x86_64__)
  unsigned a, b, c, d;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return f;
  if (d & bit_SSE2) f |= kCpuSse2;
  if (c & bit_SSSE3) f |= kCpuSsse3;
  if (c & bit_SSE4_1) f |= kCpuSse41;
  // xgetbv exists only where the operating system has enabled it.
  const unsigned long long xstate = (c & bit_OSXSAVE) ? SavedXState() : 0;
  const bool avx = (c & bit_AVX) != 0 && (xstate & 6) == 6;
  if (avx) f |= kCpuAvx;
  if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return f;
  if (avx && (b & bit_AVX2)) f |= kCpuAvx2;
  if (b & bit_BMI) f |= kCpuBmi1;
  if (b & bit_BMI2) f |= kCpuBmi2;
  if (b & bit_SHA) f |= kCpuSha;
  const unsigned avx512 = bit_AVX512F | bit_AVX512VL | bit_AVX512BW | bit_AVX512DQ;
  if ((xstate & 0xe6) == 0xe6 && (b & avx512) == avx512) f |= kCpuAvx512;
#endif
  return f;
}

}  // namespace

unsigned CpuFeatures() {
  unsigned known = g_features.load(std::memory_order_relaxed);
  if (known == 0) {
    known = AskCpu() | kKnown;
    g_features.store(known, std::memory_order_relaxed);
  }
  return known & ~kKnown;
}
