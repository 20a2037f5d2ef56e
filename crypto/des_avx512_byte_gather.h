// SPDX-License-Identifier: BSD-3-Clause
// The byte gather of the AVX-512 DES forms: eight vectors of 64 blocks
// (two blocks to a 128-bit lane) become eight vectors each holding one byte
// of every block, by a byte shuffle in each lane and an 8 x 8
// transposition of 16-bit words (the unpack network), and back. Only for
// files built with AVX-512 F, VL, BW and DQ; of internal linkage and always
// inlined, so that no copy built with other instructions stands in for it.
#ifndef TALVEN_CRYPTO_DES_AVX512_BYTE_GATHER_H
#define TALVEN_CRYPTO_DES_AVX512_BYTE_GATHER_H

#include <immintrin.h>

#define DES_GATHER_INLINE static inline __attribute__((always_inline))

// Within each 128-bit lane (two blocks), word k holds byte k of both; and
// back. (The masked forms of the intrinsics here and below: GCC 12's plain
// ones merge into an undefined value and warn at -O3.)
DES_GATHER_INLINE __m512i DesPairBytes(__m512i v) {
  return _mm512_shuffle_epi8(v, _mm512_set4_epi32(0x0f070e06, 0x0d050c04, 0x0b030a02, 0x09010800));
}
DES_GATHER_INLINE __m512i DesUnpairBytes(__m512i v) {
  return _mm512_shuffle_epi8(v, _mm512_set4_epi32(0x0f0d0b09, 0x07050301, 0x0e0c0a08, 0x06040200));
}

// In each 128-bit lane, word j of r[k] and word k of r[j] trade places.
// The transposition is its own inverse.
DES_GATHER_INLINE void DesTransposeWords(__m512i (&r)[8]) {
  const __mmask32 all32 = ~__mmask32{0};
  const __mmask16 all16 = ~__mmask16{0};
  const __mmask8 all8 = ~__mmask8{0};
  __m512i t[8], u[8];
  for (int i = 0; i < 8; i += 2) {
    t[i] = _mm512_maskz_unpacklo_epi16(all32, r[i], r[i + 1]);
    t[i + 1] = _mm512_maskz_unpackhi_epi16(all32, r[i], r[i + 1]);
  }
  for (int i = 0; i < 8; i += 4)
    for (int h = 0; h < 2; ++h) {
      u[i + 2 * h] = _mm512_maskz_unpacklo_epi32(all16, t[i + h], t[i + h + 2]);
      u[i + 2 * h + 1] = _mm512_maskz_unpackhi_epi32(all16, t[i + h], t[i + h + 2]);
    }
  for (int i = 0; i < 4; ++i) {
    r[2 * i] = _mm512_maskz_unpacklo_epi64(all8, u[i], u[i + 4]);
    r[2 * i + 1] = _mm512_maskz_unpackhi_epi64(all8, u[i], u[i + 4]);
  }
}

#undef DES_GATHER_INLINE

#endif
