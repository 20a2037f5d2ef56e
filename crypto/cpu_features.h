// SPDX-License-Identifier: BSD-3-Clause
// What this processor and its operating system let the crypto code use,
// asked once through cpuid (and xgetbv for the AVX state).
#ifndef TALVEN_CRYPTO_CPU_FEATURES_H
#define TALVEN_CRYPTO_CPU_FEATURES_H

enum CpuFeature : unsigned {
  kCpuSse2 = 1u << 0,
  kCpuSsse3 = 1u << 1,
  kCpuSse41 = 1u << 2,
  kCpuAvx = 1u << 3,   // and the operating system saves the AVX state
  kCpuAvx2 = 1u << 4,  // likewise
  kCpuBmi1 = 1u << 5,
  kCpuBmi2 = 1u << 6,
  kCpuSha = 1u << 7,
  kCpuAvx512 = 1u << 8,  // F, VL, BW and DQ, and the operating system saves the opmask and ZMM state
};

// The CpuFeature bits this processor has.
unsigned CpuFeatures();

inline bool CpuHas(unsigned features) { return (CpuFeatures() & features) == features; }

#endif
