// SPDX-License-Identifier: BSD-3-Clause
// SHA-1 compression with the schedule of two blocks at a time in AVX2
// vectors and the steps in BMI1/BMI2 (andn, rorx). This file alone is built
// with -mavx2 -mbmi -mbmi2; Sha1Compress calls it only when cpuid reports
// them and the operating system saves the AVX state, and only in x86-64
// code (sha1_dispatch.cpp).
#include "crypto/sha1.h"

#if defined(__x86_64__)
#include "crypto/sha1_pair_rounds.h"

void Sha1CompressAvx2(uint32_t state[5], const uint8_t *blocks, size_t count, const uint8_t *tail, size_t tailCount) {
  sha1_pair::Compress(state, blocks, count, tail, tailCount);
}

#else

void Sha1CompressAvx2(uint32_t state[5], const uint8_t *blocks, size_t count, const uint8_t *tail, size_t tailCount) {
  Sha1CompressPortable(state, blocks, count);
  Sha1CompressPortable(state, tail, tailCount);
}

#endif
