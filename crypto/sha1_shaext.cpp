// SHA-1 compression with the x86 SHA extensions. This file alone is built
// with -msha -msse4.1; Sha1Compress calls it only when cpuid reports them.
#include "crypto/sha1.h"

#if defined(__i386__) || defined(__x86_64__)
#include <immintrin.h>

namespace {

// Four steps, rounds 4g .. 4g+3. msg[g % 4] holds W[4g .. 4g+3]; e enters as
// E for these steps (already added to W) and save receives the A..D that
// the next group's E is derived from. The schedule for later groups is
// advanced on the way: msg2 finishes group g+1, the XOR feeds group g+2 and
// msg1 starts group g+3.
template <int G>
__attribute__((always_inline)) inline void Group(__m128i &abcd, __m128i &e, __m128i &save, __m128i (&msg)[4]) {
  if (G > 0) e = _mm_sha1nexte_epu32(save, msg[G % 4]);
  save = abcd;
  abcd = _mm_sha1rnds4_epu32(abcd, e, G / 5);
  if (G >= 3 && G <= 18) msg[(G + 1) % 4] = _mm_sha1msg2_epu32(msg[(G + 1) % 4], msg[G % 4]);
  if (G >= 2 && G <= 17) msg[(G + 2) % 4] = _mm_xor_si128(msg[(G + 2) % 4], msg[G % 4]);
  if (G >= 1 && G <= 16) msg[(G + 3) % 4] = _mm_sha1msg1_epu32(msg[(G + 3) % 4], msg[G % 4]);
}

template <int... G>
struct Groups;

template <>
struct Groups<> {
  static inline void Run(__m128i &, __m128i &, __m128i &, __m128i (&)[4]) {}
};

template <int G, int... Rest>
struct Groups<G, Rest...> {
  __attribute__((always_inline)) static inline void Run(__m128i &abcd, __m128i &e, __m128i &save,
                                                        __m128i (&msg)[4]) {
    Group<G>(abcd, e, save, msg);
    Groups<Rest...>::Run(abcd, e, save, msg);
  }
};

}  // namespace

void Sha1CompressShaExtensions(uint32_t state[5], const uint8_t *blocks, size_t count) {
  // Byte order of a message block's words, and of A..D in one register
  // (A in the highest lane).
  const __m128i byteSwap = _mm_set_epi64x(0x0001020304050607LL, 0x08090a0b0c0d0e0fLL);
  __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(state)), 0x1b);
  __m128i e0 = _mm_set_epi32(int(state[4]), 0, 0, 0);
  for (; count > 0; --count, blocks += 64) {
    const __m128i abcdIn = abcd, eIn = e0;
    __m128i msg[4];
    for (int i = 0; i < 4; ++i)
      msg[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(blocks + 16 * i)), byteSwap);
    __m128i e = _mm_add_epi32(e0, msg[0]), save;
    Groups<0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19>::Run(abcd, e, save, msg);
    e0 = _mm_sha1nexte_epu32(save, eIn);
    abcd = _mm_add_epi32(abcd, abcdIn);
  }
  _mm_storeu_si128(reinterpret_cast<__m128i *>(state), _mm_shuffle_epi32(abcd, 0x1b));
  state[4] = uint32_t(_mm_extract_epi32(e0, 3));
}

#else

void Sha1CompressShaExtensions(uint32_t state[5], const uint8_t *blocks, size_t count) {
  Sha1CompressPortable(state, blocks, count);
}

#endif
