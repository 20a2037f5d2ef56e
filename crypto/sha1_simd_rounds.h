// SPDX-License-Identifier: BSD-3-Clause
// SHA-1 compression with the message schedule computed four words at a time
// in 128-bit vectors while the 80 steps run in general registers. Each
// group of four steps takes W[t] + K ready-made from a small stack buffer,
// filled sixteen steps ahead, so the scalar steps carry one addition less
// and the vector unit works beside them.
//
// Included by one file per instruction set (sha1_ssse3.cpp, sha1_avx_bmi2.cpp),
// each built with its own flags; everything here has internal linkage so the
// copies built with different flags never mix.
#ifndef TALVEN_CRYPTO_SHA1_SIMD_ROUNDS_H
#define TALVEN_CRYPTO_SHA1_SIMD_ROUNDS_H

#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <utility>

#include "crypto/sha1.h"

namespace {
namespace sha1_simd {

#define SHA1_SIMD_INLINE inline __attribute__((always_inline))

SHA1_SIMD_INLINE uint32_t Rotl(uint32_t x, unsigned n) { return (x << n) | (x >> (32 - n)); }

// Each 32-bit lane rotated left by N.
template <int N>
SHA1_SIMD_INLINE __m128i RotlLanes(__m128i x) {
  return _mm_or_si128(_mm_slli_epi32(x, N), _mm_srli_epi32(x, 32 - N));
}

SHA1_SIMD_INLINE __m128i Constant(int group) {
  // Steps 20j .. 20j+19 add K[j]; a group of four never straddles two.
  return _mm_set1_epi32(int(kSha1K[group / 5]));
}

// 16 message bytes as four big-endian words, W[t] in lane 0.
SHA1_SIMD_INLINE __m128i LoadWords(const uint8_t *p) {
  const __m128i byteSwap = _mm_set_epi8(12, 13, 14, 15, 8, 9, 10, 11, 4, 5, 6, 7, 0, 1, 2, 3);
  return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p)), byteSwap);
}

// W[t] + K for the steps of a block; groups 0..3 take the next block's
// first sixteen while the last sixteen steps of this one run. The schedule
// itself, W[4g .. 4g+3] in w[g % 8], is a separate array so that it can
// live in registers: the last 32 words are all it needs.
struct WkBuffer {
  alignas(16) uint32_t wk[80];
};
typedef __m128i Ring[8];

// W[4g .. 4g+3] for 4 <= g < 20 from the eight groups before it.
template <int G>
SHA1_SIMD_INLINE __m128i Schedule(const Ring &w) {
  if constexpr (G < 8) {
    // W[t] = rol1(W[t-3] ^ W[t-8] ^ W[t-14] ^ W[t-16]). Lane 3 needs W[t],
    // which this very vector produces: take 0 for it first, then fold in
    // rol1(W[t]) = rol2 of lane 0 before its rotation.
    const __m128i m16 = w[(G - 4) % 8], m12 = w[(G - 3) % 8], m8 = w[(G - 2) % 8], m4 = w[(G - 1) % 8];
    __m128i y = _mm_xor_si128(_mm_srli_si128(m4, 4), m8);  // W[t-3], W[t-2], W[t-1], 0
    y = _mm_xor_si128(y, _mm_xor_si128(_mm_alignr_epi8(m12, m16, 8), m16));
    const __m128i lane0 = _mm_slli_si128(y, 12);
    return _mm_xor_si128(RotlLanes<1>(y), RotlLanes<2>(lane0));
  } else {
    // From step 32 on the recurrence unrolled once has no word within four
    // of t: W[t] = rol2(W[t-6] ^ W[t-16] ^ W[t-28] ^ W[t-32]).
    const __m128i m32 = w[(G - 8) % 8], m28 = w[(G - 7) % 8], m16 = w[(G - 4) % 8];
    const __m128i m8 = w[(G - 2) % 8], m4 = w[(G - 1) % 8];
    __m128i y = _mm_xor_si128(_mm_alignr_epi8(m4, m8, 8), m16);  // W[t-6] ..
    y = _mm_xor_si128(y, _mm_xor_si128(m28, m32));
    return RotlLanes<2>(y);
  }
}

// The empty asm claims to change the stored words, so the compiler reads
// them back with the additions of the steps instead of pulling each lane
// out of the vector register, which costs more than the load.
template <int G>
SHA1_SIMD_INLINE void StoreWk(WkBuffer &b, __m128i words) {
  __m128i *slot = reinterpret_cast<__m128i *>(b.wk + 4 * (G % 20));
  _mm_store_si128(slot, _mm_add_epi32(words, Constant(G % 20)));
  __asm__("" : "+m"(*slot));
}

// The step functions; c and d are older than b, so the work on them can
// start a step early.
SHA1_SIMD_INLINE uint32_t Ch(uint32_t b, uint32_t c, uint32_t d) { return ((c ^ d) & b) ^ d; }
SHA1_SIMD_INLINE uint32_t Parity(uint32_t b, uint32_t c, uint32_t d) { return b ^ c ^ d; }

// One step; a..e change roles from step to step instead of moving.
template <int T>
SHA1_SIMD_INLINE void Step(const uint32_t *wk, uint32_t a, uint32_t &b, uint32_t c, uint32_t d, uint32_t &e) {
  e += wk[T];
  if constexpr (T < 20) {
    e += Ch(b, c, d);
  } else if constexpr (T >= 40 && T < 60) {
    // Majority: c & d and b & (c ^ d) have no bit in common.
    e += c & d;
    e += b & (c ^ d);
  } else {
    e += Parity(b, c, d);
  }
  e += Rotl(a, 5);
  b = Rotl(b, 30);
}

struct Regs {
  uint32_t a, b, c, d, e;
};

// Steps 4g .. 4g+3. The roles shift by one per step, so after four steps
// they stand one place on from where they began: (a b c d e) -> (b c d e a).
template <int G>
SHA1_SIMD_INLINE void Steps(const uint32_t *wk, Regs &r) {
  // Step 4g has the roles rotated by 4g mod 5 places.
  constexpr int kShift = (4 * G) % 5;
  uint32_t *v[5] = {&r.a, &r.b, &r.c, &r.d, &r.e};
  uint32_t &a = *v[(5 - kShift) % 5], &b = *v[(6 - kShift) % 5], &c = *v[(7 - kShift) % 5];
  uint32_t &d = *v[(8 - kShift) % 5], &e = *v[(9 - kShift) % 5];
  Step<4 * G + 0>(wk, a, b, c, d, e);
  Step<4 * G + 1>(wk, e, a, b, c, d);
  Step<4 * G + 2>(wk, d, e, a, b, c);
  Step<4 * G + 3>(wk, c, d, e, a, b);
}

// Group g: its four steps, and the schedule of group g + 4 (of this block
// while there is one, else the first four of the next block).
template <int G>
SHA1_SIMD_INLINE void Group(WkBuffer &blk, Ring &w, Regs &r, const uint8_t *next) {
  if constexpr (G + 4 < 20) {
    const __m128i words = Schedule<G + 4>(w);
    w[(G + 4) % 8] = words;
    StoreWk<G + 4>(blk, words);
  } else {
    const __m128i words = LoadWords(next + 16 * (G - 16));
    w[G - 16] = words;
    StoreWk<G - 16>(blk, words);
  }
  Steps<G>(blk.wk, r);
}

template <int... G>
SHA1_SIMD_INLINE void AllGroups(WkBuffer &blk, Ring &w, Regs &r, const uint8_t *next,
                                std::integer_sequence<int, G...>) {
  (Group<G>(blk, w, r, next), ...);
}

SHA1_SIMD_INLINE void Compress(uint32_t state[5], const uint8_t *blocks, size_t count) {
  if (count == 0) return;
  WkBuffer blk;
  Ring w;
  for (int g = 0; g < 4; ++g) {
    w[g] = LoadWords(blocks + 16 * g);
    _mm_store_si128(reinterpret_cast<__m128i *>(blk.wk + 4 * g), _mm_add_epi32(w[g], Constant(0)));
  }
  Regs h = {state[0], state[1], state[2], state[3], state[4]};
  for (; count > 0; --count, blocks += 64) {
    // After the last block the schedule reads this block again; the result
    // is never used.
    const uint8_t *next = count > 1 ? blocks + 64 : blocks;
    Regs r = h;
    AllGroups(blk, w, r, next, std::make_integer_sequence<int, 20>());
    h.a += r.a;
    h.b += r.b;
    h.c += r.c;
    h.d += r.d;
    h.e += r.e;
  }
  state[0] = h.a;
  state[1] = h.b;
  state[2] = h.c;
  state[3] = h.d;
  state[4] = h.e;
}

#undef SHA1_SIMD_INLINE

}  // namespace sha1_simd
}  // namespace

#endif
