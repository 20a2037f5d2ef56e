// SPDX-License-Identifier: BSD-3-Clause
// SHA-1 compression with the message schedule in SSSE3 vectors. This file
// alone is built with -mssse3; Sha1Compress calls it only when cpuid
// reports SSSE3.
#include "crypto/sha1.h"

#if defined(__i386__) || defined(__x86_64__)
#include "crypto/sha1_simd_rounds.h"

void Sha1CompressSsse3(uint32_t state[5], const uint8_t *blocks, size_t count) {
  sha1_simd::Compress(state, blocks, count);
}

#else

void Sha1CompressSsse3(uint32_t state[5], const uint8_t *blocks, size_t count) {
  Sha1CompressPortable(state, blocks, count);
}

#endif
