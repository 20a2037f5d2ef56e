// SPDX-License-Identifier: BSD-3-Clause
// SHA-1 compression two blocks at a time: the message schedule of both is
// computed in 256-bit vectors, one block in each 128-bit lane (the vector
// shifts and alignr of AVX2 work lane by lane, which is just what the
// recurrence needs), and W[t] + K is stored for both in one buffer. The
// steps run in general registers, first those of the block in the low
// lane, then those of the block in the high lane; the vector work runs
// beside them (see Work below).
//
// The steps compute each step's function one step early: step t's function
// takes b = A[t-1] unrotated and c, d rotated, and A[t-1] is known a step
// before A[t]. So step t adds W + K, the function ready from step t - 1 and
// rol5(a), then works out step t + 1's function from a and the already
// rotated words, and rotates a. The longest chain through a step is then
// rol5 and one addition.
//
// Included by sha1_avx2.cpp alone, which is built with its own flags;
// everything here has internal linkage so that nothing built with those
// flags is shared with other files.
#ifndef TALVEN_CRYPTO_SHA1_PAIR_ROUNDS_H
#define TALVEN_CRYPTO_SHA1_PAIR_ROUNDS_H

#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <utility>

#include "crypto/sha1.h"

namespace {
namespace sha1_pair {

#define SHA1_PAIR_INLINE inline __attribute__((always_inline))

SHA1_PAIR_INLINE uint32_t Rotl(uint32_t x, unsigned n) { return (x << n) | (x >> (32 - n)); }

// Each 32-bit lane rotated left by N.
template <int N>
SHA1_PAIR_INLINE __m256i RotlLanes(__m256i x) {
  return _mm256_or_si256(_mm256_slli_epi32(x, N), _mm256_srli_epi32(x, 32 - N));
}

SHA1_PAIR_INLINE __m256i Xor3(__m256i x, __m256i y, __m256i z) { return _mm256_xor_si256(_mm256_xor_si256(x, y), z); }

SHA1_PAIR_INLINE __m256i Constant(int group) {
  // Steps 20j .. 20j+19 add K[j]; a group of four never straddles two.
  return _mm256_set1_epi32(int(kSha1K[group / 5]));
}

// 16 bytes of each block as four big-endian words, W[t] lowest in its lane.
SHA1_PAIR_INLINE __m256i LoadWords(const uint8_t *low, const uint8_t *high) {
  const __m256i byteSwap = _mm256_set_epi8(12, 13, 14, 15, 8, 9, 10, 11, 4, 5, 6, 7, 0, 1, 2, 3, 12, 13, 14, 15, 8, 9,
                                           10, 11, 4, 5, 6, 7, 0, 1, 2, 3);
  const __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i *>(low));
  const __m128i h = _mm_loadu_si128(reinterpret_cast<const __m128i *>(high));
  return _mm256_shuffle_epi8(_mm256_inserti128_si256(_mm256_castsi128_si256(l), h, 1), byteSwap);
}

// W[t] + K of both blocks: steps 4g .. 4g+3 of the low lane's block in
// wk[8g .. 8g+3], of the high lane's in wk[8g+4 .. 8g+7], wk 32-byte
// aligned inside a buffer of words, so that no 32-byte store straddles two
// cache lines. The schedule itself, W[4g .. 4g+3] of both in w[g % 8], is a separate array
// so that it can live in registers: the last 32 words are all it needs.
constexpr int kWkWords = 160;
// wk in a buffer of kWkWords + 7 words (a local pointer, so that it stays
// in a register).
SHA1_PAIR_INLINE uint32_t *AlignedWk(uint32_t *words) {
  return words + ((0u - uint32_t(reinterpret_cast<uintptr_t>(words))) / 4 & 7);
}
typedef __m256i Ring[8];

// W[4g .. 4g+3] for 4 <= g < 20 from the eight groups before it.
template <int G>
SHA1_PAIR_INLINE __m256i Schedule(const Ring &w) {
  if constexpr (G < 8) {
    // W[t] = rol1(W[t-3] ^ W[t-8] ^ W[t-14] ^ W[t-16]). Lane 3 needs W[t],
    // which this very vector produces: take 0 for it first, then fold in
    // rol1(W[t]) = rol2 of lane 0 before its rotation.
    const __m256i m16 = w[(G - 4) % 8], m12 = w[(G - 3) % 8], m8 = w[(G - 2) % 8], m4 = w[(G - 1) % 8];
    const __m256i y = _mm256_xor_si256(Xor3(_mm256_srli_si256(m4, 4), m8, _mm256_alignr_epi8(m12, m16, 8)), m16);
    const __m256i lane0 = _mm256_slli_si256(y, 12);
    return _mm256_xor_si256(RotlLanes<1>(y), RotlLanes<2>(lane0));
  } else {
    // From step 32 on the recurrence unrolled once has no word within four
    // of t: W[t] = rol2(W[t-6] ^ W[t-16] ^ W[t-28] ^ W[t-32]).
    const __m256i m32 = w[(G - 8) % 8], m28 = w[(G - 7) % 8], m16 = w[(G - 4) % 8];
    const __m256i m8 = w[(G - 2) % 8], m4 = w[(G - 1) % 8];
    const __m256i y = _mm256_xor_si256(Xor3(_mm256_alignr_epi8(m4, m8, 8), m16, m28), m32);
    return RotlLanes<2>(y);
  }
}

// The empty asm claims to change the stored words, so the compiler reads
// them back with the additions of the steps instead of pulling each lane
// out of the vector register, which costs more than the load.
template <int G>
SHA1_PAIR_INLINE void StoreWk(uint32_t *wk, __m256i words) {
  __m256i *slot = reinterpret_cast<__m256i *>(wk + 8 * G);
  _mm256_store_si256(slot, _mm256_add_epi32(words, Constant(G)));
  __asm__("" : "+m"(*slot));
}

// The working words between steps: a = A[t] as it came out of step t - 1,
// b, c, d, e the four before it already rotated (rol30), and f step t's
// function of the words b, c, d had before their last rotation.
struct Regs {
  uint32_t a, b, c, d, e;
};

// Step t's function of its b, c, d, worked out in step t - 1 from that
// step's a (unrotated), b and c. The majority is kept as two parts that
// have no bit in common, (b & c) + (d & (b ^ c)): each is two operations
// deep from b, where one value would be three, and the steps of 40..59
// would wait a cycle each for it.
struct Pending {
  uint32_t f, g;  // g: the majority's second part, else unused
};

constexpr bool IsMajority(int t) { return t >= 40 && t < 60; }

// Each form starts on b, whose register the step gives up, so no copy of
// b is made; the empty asm keeps the compiler from regrouping b ^ c ^ d as
// b ^ (c ^ d), which would copy c instead.
template <int T>
SHA1_PAIR_INLINE void Function(uint32_t b, uint32_t c, uint32_t d, Pending &p) {
  if constexpr (T < 20) {
    p.f = (b & c) ^ (~b & d);
  } else if constexpr (IsMajority(T)) {
    p.g = b & c;
    p.f = (b ^ c) & d;
  } else {
    uint32_t x = b ^ c;
    __asm__("" : "+r"(x));
    p.f = x ^ d;
  }
}

// Steps 32j .. 32j+31 read their W + K through one pointer to wk + 32 +
// 64j (plus 4 for the high lane), so that every offset from it fits in a
// signed byte: each addition of W + K is then four bytes of code instead of
// eight, and the 80 steps of a block are fetched and decoded faster.
constexpr int Window(int t) { return 32 + 64 * (t / 32); }

// One step; a..e change roles from step to step instead of moving. Step
// t's d is not read: its function came from step t - 1. The sum is taken
// in the order its terms become known, rol5(a) last.

template <int T>
SHA1_PAIR_INLINE void Step(const uint32_t *window, uint32_t &a, uint32_t b, uint32_t c, uint32_t &e, Pending &p) {
  e += window[8 * (T / 4) + T % 4 - Window(T)];
  if constexpr (IsMajority(T)) e += p.g;
  e += p.f;
  e += Rotl(a, 5);
  // After the last step a stays unrotated, as the chaining value wants it.
  if constexpr (T < 79) {
    const uint32_t rotated = Rotl(a, 30);
    Function<T + 1>(a, b, c, p);
    a = rotated;
  }
}

// Steps 4g .. 4g+3. The roles shift by one per step, so after four steps
// they stand one place on from where they began: (a b c d e) -> (b c d e a).
template <int G>
SHA1_PAIR_INLINE void Steps(const uint32_t *window, Regs &r, Pending &f) {
  // Step 4g has the roles rotated by 4g mod 5 places.
  constexpr int kShift = (4 * G) % 5;
  uint32_t *v[5] = {&r.a, &r.b, &r.c, &r.d, &r.e};
  uint32_t &a = *v[(5 - kShift) % 5], &b = *v[(6 - kShift) % 5], &c = *v[(7 - kShift) % 5];
  uint32_t &d = *v[(8 - kShift) % 5], &e = *v[(9 - kShift) % 5];
  Step<4 * G + 0>(window, a, b, c, e, f);
  Step<4 * G + 1>(window, e, a, b, d, f);
  Step<4 * G + 2>(window, d, e, a, c, f);
  Step<4 * G + 3>(window, c, d, e, b, f);
}

// What a block's groups do in the vector unit beside their steps. The
// schedule of a pair is spread over the steps of two blocks: the high
// lane's block of the pair before computes its groups 0..9 (the loads of
// the message words among them, so their latency is hidden behind the
// steps), one every second group of steps and each into a slot the steps
// have read, and the low lane's block of the pair itself computes groups
// 10..19, each before the steps that read it. The first pair of a call has
// no block before it: its low lane's block computes its groups 4..19, four
// ahead of the steps.
enum class Work { kOwnAhead, kOwnRest, kNext, kNone };

// One block's steps from the chaining value h, into h: the block of lane
// Lane of wk, with the vector work Job beside them (for the pair whose
// message words are at low and high). window comes in pointing to the
// first of the block's three windows (wk + 32, or wk + 36 for the high
// lane) and moves on by 64 words at steps 32 and 64; each move goes
// through an empty asm, which hides where the pointer points, so the
// compiler keeps it in a register instead of folding it into each address
// (or keeping six of them), and it is carried from block to block as one
// register.
template <int Lane, Work Job>
struct Block {
  uint32_t *&window;
  Ring &w;
  const uint8_t *low, *high;
  Regs r;
  Pending f;

  // Group j of the schedule: W + K into its slot, W into the ring.
  template <int J, int G>
  SHA1_PAIR_INLINE void Compute() {
    uint32_t *const wk = window - 4 * Lane - Window(4 * G);
    __m256i words;
    if constexpr (J < 4) {
      words = LoadWords(low + 16 * J, high + 16 * J);
    } else {
      words = Schedule<J>(w);
    }
    w[J % 8] = words;
    StoreWk<J>(wk, words);
  }

  template <int G>
  SHA1_PAIR_INLINE void Group() {
    if constexpr (G % 8 == 0 && G > 0) {
      window += 64;
      __asm__ volatile("" : "+r"(window));
    }
    if constexpr (Job == Work::kOwnAhead && G + 4 < 20) Compute<G + 4, G>();
    if constexpr (Job == Work::kOwnRest && G % 2 == 0) Compute<10 + G / 2, G>();
    Steps<G>(window, r, f);
    // After the steps that read the slot it overwrites.
    if constexpr (Job == Work::kNext && G % 2 == 0) Compute<G / 2, G>();
  }

  template <int... G>
  SHA1_PAIR_INLINE void Run(Regs &h, std::integer_sequence<int, G...>) {
    r = {h.a, Rotl(h.b, 30), h.c, h.d, h.e};
    Function<0>(h.b, h.c, h.d, f);
    (Group<G>(), ...);
    h.a += r.a;
    h.b += r.b;
    h.c += r.c;
    h.d += r.d;
    h.e += r.e;
  }
};

// The count blocks at blocks, then the tailCount blocks at tail, as one
// sequence, taken in pairs; a last block without a partner fills both
// lanes and only the low one's steps run.
SHA1_PAIR_INLINE void Compress(uint32_t state[5], const uint8_t *blocks, size_t count, const uint8_t *tail,
                               size_t tailCount) {
  const size_t total = count + tailCount;
  if (total == 0) return;
  const auto at = [&](size_t i) { return i < count ? blocks + 64 * i : tail + 64 * (i - count); };
  const auto steps = std::make_integer_sequence<int, 20>();
  uint32_t words[kWkWords + 7];
  uint32_t *window = AlignedWk(words) + Window(0);
  Ring w;
  Regs h = {state[0], state[1], state[2], state[3], state[4]};
  const uint8_t *low = at(0), *high = total > 1 ? at(1) : low;
  {
    uint32_t *const wk = window - Window(0);
    w[0] = LoadWords(low, high);
    StoreWk<0>(wk, w[0]);
    w[1] = LoadWords(low + 16, high + 16);
    StoreWk<1>(wk, w[1]);
    w[2] = LoadWords(low + 32, high + 32);
    StoreWk<2>(wk, w[2]);
    w[3] = LoadWords(low + 48, high + 48);
    StoreWk<3>(wk, w[3]);
  }
  Block<0, Work::kOwnAhead>{window, w, low, high, {}, {}}.Run(h, steps);
  for (size_t i = 0;; i += 2) {
    // window: from the low lane's last window to the high lane's first.
    window += 4 - Window(79) + Window(0);
    if (i + 2 >= total) {
      if (i + 1 < total) Block<1, Work::kNone>{window, w, low, high, {}, {}}.Run(h, steps);
      break;
    }
    low = at(i + 2);
    high = i + 3 < total ? at(i + 3) : low;
    Block<1, Work::kNext>{window, w, low, high, {}, {}}.Run(h, steps);
    window -= 4 + Window(79) - Window(0);
    __asm__ volatile("" : "+r"(window));
    Block<0, Work::kOwnRest>{window, w, low, high, {}, {}}.Run(h, steps);
  }
  state[0] = h.a;
  state[1] = h.b;
  state[2] = h.c;
  state[3] = h.d;
  state[4] = h.e;
}

#undef SHA1_PAIR_INLINE

}  // namespace sha1_pair
}  // namespace

#endif
