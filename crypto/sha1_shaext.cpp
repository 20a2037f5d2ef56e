// SPDX-License-Identifier: BSD-3-Clause
// SHA-1 compression with the x86 SHA extensions. This file alone is built
// with -msha -msse4.1; Sha1Compress calls it only when cpuid reports them.
#include "crypto/sha1.h"

#if defined(__i386__) || defined(__x86_64__)
#include <immintrin.h>

#include "crypto/sha1_shaext_rounds.h"

namespace {

struct ShaInstructions {
  typedef __m128i V;
  static V Load(const uint8_t *p) {
    const __m128i byteSwap = _mm_set_epi64x(0x0001020304050607LL, 0x08090a0b0c0d0e0fLL);
    return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p)), byteSwap);
  }
  static V Add(V a, V b) { return _mm_add_epi32(a, b); }
  static V Xor(V a, V b) { return _mm_xor_si128(a, b); }
  static V Nexte(V a, V b) { return _mm_sha1nexte_epu32(a, b); }
  static V Msg1(V a, V b) { return _mm_sha1msg1_epu32(a, b); }
  static V Msg2(V a, V b) { return _mm_sha1msg2_epu32(a, b); }
  template <int F>
  static V Rnds4(V abcd, V e) {
    return _mm_sha1rnds4_epu32(abcd, e, F);
  }
  static void FromState(const uint32_t *s, V &abcd, V &e) {
    abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(s)), 0x1b);
    e = _mm_set_epi32(int(s[4]), 0, 0, 0);
  }
  static void ToState(V abcd, V e, uint32_t *s) {
    _mm_storeu_si128(reinterpret_cast<__m128i *>(s), _mm_shuffle_epi32(abcd, 0x1b));
    s[4] = uint32_t(_mm_extract_epi32(e, 3));
  }
};

}  // namespace

// The rounds are written in the order that keeps the sha1rnds4 chain moving
// (measured: about 5% on long messages); GCC's late scheduler would reorder
// them.
#if defined(__GNUC__) && !defined(__clang__)
__attribute__((optimize("no-schedule-insns2")))
#endif
void Sha1CompressShaExtensions(uint32_t state[5], const uint8_t *blocks, size_t count) {
  Sha1ShaExtRounds<ShaInstructions>::Compress(state, blocks, count);
}

#else

void Sha1CompressShaExtensions(uint32_t state[5], const uint8_t *blocks, size_t count) {
  Sha1CompressPortable(state, blocks, count);
}

#endif
