// SPDX-License-Identifier: BSD-3-Clause
// The SSSE3 schedule's compression built for AVX and BMI1/BMI2: the vector
// operations take three operands and the rotations of the steps become
// rorx, which saves the register copies of both. This file alone is built
// with -mavx -mbmi -mbmi2; Sha1Compress calls it only when cpuid reports
// them and the operating system saves the AVX state.
#include "crypto/sha1.h"

#if defined(__i386__) || defined(__x86_64__)
#include "crypto/sha1_simd_rounds.h"

void Sha1CompressAvxBmi2(uint32_t state[5], const uint8_t *blocks, size_t count) {
  sha1_simd::Compress(state, blocks, count);
}

#else

void Sha1CompressAvxBmi2(uint32_t state[5], const uint8_t *blocks, size_t count) {
  Sha1CompressPortable(state, blocks, count);
}

#endif
