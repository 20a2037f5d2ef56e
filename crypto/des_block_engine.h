// SPDX-License-Identifier: BSD-3-Clause
// The block-wise DES operations over a round function: Core::F(r, k) is
// f(R, K) in the working layout (des_round_layout.h) for the round's two
// cooked subkey words k, or, where Core::kSpread is set, Core::Lookup(v) is
// f from the round's input v = Core::Spread(R) ^ Core::RoundKey(k), the
// halves held spread; Core::ExpandKey makes a key schedule, and
// Core::kFoldSchedule says whether a lone block makes its subkeys round by
// round beside the rounds instead (for a core whose ExpandKey costs more
// than the rounds can hide; a spread core then gives Core::LoadKey and
// Core::GatherRoundKey(loaded, n), round n's RoundKey made from the key). Included only by the files that build one core
// each, with the instruction set of that core. Loop bounds and branches
// depend on lengths, modes and directions only.
#ifndef TALVEN_CRYPTO_DES_BLOCK_ENGINE_H
#define TALVEN_CRYPTO_DES_BLOCK_ENGINE_H

#include <cstring>

#include "crypto/des.h"
#include "crypto/des_bitslice.h"
#include "crypto/des_key_schedule.h"
#include "crypto/secure_wipe.h"

// The compiler must assume that object changes here, so it cannot keep
// copies of it in registers (or their spill slots) across this point.
template <class T>
inline __attribute__((always_inline)) void KeepInMemory(const T &object) {
  __asm__ volatile("" : : "r"(&object) : "memory");
}

template <class Core>
struct DesBlockEngine {
  // The sixteen rounds on a block in the working layout, including the
  // final exchange of the halves: (l, r) goes in as (L0, R0) and comes out
  // as (R16, L16). Decipherment runs the subkeys in reverse order. The
  // output is the IP-image of the DES result, so rounds chain directly
  // (triple DES, CBC-MAC) without IP^-1 and IP in between.
  template <bool Decipher>
  static inline __attribute__((always_inline)) void Rounds(const DesKeySchedule &schedule, uint32_t &l, uint32_t &r) {
    const uint32_t *k = schedule.k;
    if constexpr (Core::kSpread) {
      SpreadRounds<Decipher>([&](int round) { return Core::RoundKey(k + 2 * round); }, l, r);
    } else {
#pragma GCC unroll 8
      for (int i = 0; i < 16; i += 2) {
        l ^= Core::F(r, k + 2 * (Decipher ? 15 - i : i));
        r ^= Core::F(l, k + 2 * (Decipher ? 14 - i : i + 1));
      }
      const uint32_t t = l;
      l = r;
      r = t;
    }
  }

  // The rounds of a core that holds the halves spread (Core::Spread: f's
  // input before the subkey is mixed in, from which the half reads back),
  // key(n) giving the round input's subkey part for schedule round n. The
  // spread is linear, so the next round's input is the updated half's old
  // spread xor the next subkey, made while this round runs, xor the spread
  // of f: from f to the next lookups, the spread and one xor.
  template <bool Decipher, class Key>
  static inline __attribute__((always_inline)) void SpreadRounds(Key key, uint32_t &l, uint32_t &r) {
    auto subkey = [&](int round) { return key(Decipher ? 15 - round : round); };
    uint64_t sl = Core::Spread(l), sr = Core::Spread(r), in = sr ^ subkey(0);
#pragma GCC unroll 8
    for (int i = 0; i < 16; i += 2) {
      uint64_t ahead = sl ^ subkey(i + 1), f = Core::Spread(Core::Lookup(in));
      in = ahead ^ f;
      sl ^= f;
      f = Core::Spread(Core::Lookup(in));
      if (i < 14) {
        ahead = sr ^ subkey(i + 2);
        in = ahead ^ f;
      }
      sr ^= f;
    }
    l = Core::Unspread(sr);
    r = Core::Unspread(sl);
  }

  // Rounds with the key schedule folded in: each round's subkey is made
  // just before the round, beside the rounds' chain instead of before it.
  // Decipherment walks the schedule backward from C16 = C0, D16 = D0 (the
  // shifts add up to 28).
  template <bool Decipher>
  static inline void RoundsWithKey(const uint8_t *key, uint32_t &l, uint32_t &r) {
    if constexpr (Core::kSpread) {
      // The core makes a round's subkey straight from the key (a gather
      // of fixed bits), beside the rounds' chain.
      const auto bits = Core::LoadKey(key);
      SpreadRounds<Decipher>([&](int round) { return Core::GatherRoundKey(bits, round); }, l, r);
    } else {
      uint32_t c, d, k[2];
      DesPermutedChoice1(key, c, d);
#pragma GCC unroll 16
      for (int i = 0; i < 16; ++i) {
        const unsigned shift = des_standard::kShifts[Decipher ? 15 - i : i];
        if (!Decipher) {
          c = DesRotl28(c, shift);
          d = DesRotl28(d, shift);
        }
        DesCookSubkey(c, d, k);
        if (Decipher) {
          c = DesRotl28(c, 28 - shift);
          d = DesRotl28(d, 28 - shift);
        }
        if (i % 2 == 0)
          l ^= Core::F(r, k);
        else
          r ^= Core::F(l, k);
      }
      const uint32_t t = l;
      l = r;
      r = t;
    }
  }

  template <bool Decipher>
  static __attribute__((noinline)) void Blocks(const DesEcbJob &job, const DesKeySchedule &k1,
                                               const DesKeySchedule &k2) {
    auto block = [&](size_t i) {
      // The subkeys are read from the schedule for each block: kept in
      // registers across blocks, they would spill to stack slots of the
      // compiler's that nothing wipes.
      KeepInMemory(k1);
      KeepInMemory(k2);
      const uint8_t *src = job.last && i + 1 == job.count ? job.last : job.in + 8 * i;
      uint32_t l = DesLoad32(src), r = DesLoad32(src + 4);
      DesInitialPermutation(l, r);
      Rounds<Decipher>(k1, l, r);
      if (job.triple) {
        Rounds<!Decipher>(k2, l, r);
        Rounds<Decipher>(k1, l, r);
      }
      DesFinalPermutation(l, r);
      DesStore32(job.out + 8 * i, l);
      DesStore32(job.out + 8 * i + 4, r);
    };
    if (!job.backward) {
      for (size_t i = 0; i < job.count; ++i) block(i);
    } else {
      for (size_t i = job.count; i-- > 0;) block(i);
    }
  }

  template <bool Decipher>
  static void SingleBlock(const DesEcbJob &job) {
    const uint8_t *src = job.last ? job.last : job.in;
    uint32_t l = DesLoad32(src), r = DesLoad32(src + 4);
    DesInitialPermutation(l, r);
    RoundsWithKey<Decipher>(job.key, l, r);
    DesFinalPermutation(l, r);
    DesStore32(job.out, l);
    DesStore32(job.out + 4, r);
  }

  static void Ecb(const DesEcbJob &job) {
    if constexpr (Core::kFoldSchedule) {
      if (job.count == 1 && !job.triple) {
        if (job.decipher)
          SingleBlock<true>(job);
        else
          SingleBlock<false>(job);
        return;
      }
    }
    DesKeySchedule k[2];
    WipeOnExit<DesKeySchedule[2]> wipe(k);
    Core::ExpandKey(job.key, &k[0]);
    if (job.triple) Core::ExpandKey(job.key + 8, &k[1]);
    if (job.decipher)
      Blocks<true>(job, k[0], job.triple ? k[1] : k[0]);
    else
      Blocks<false>(job, k[0], job.triple ? k[1] : k[0]);
    SecureWipeStack();  // what Blocks spilled of the subkeys
  }

  // The chaining is kept in the IP-image of the chaining value: IP is
  // linear, so IP(B xor H) = IP(B) xor IP(H), and the rounds' output is
  // already the IP-image of the next H. Each block then costs IP on the data
  // only, and IP^-1 runs once at the end. l and r stay locals: written
  // through references they would go to memory every round, because the
  // data bytes might alias them.
  static void Mac(const uint8_t *key, bool retail, const uint8_t *iv, int length, const uint8_t *data, uint8_t *out) {
    Chain(key, retail, iv, length, data, out);
    SecureWipeStack();  // what Chain spilled of the subkeys
  }

  static __attribute__((noinline)) void Chain(const uint8_t *key, bool retail, const uint8_t *iv, int length,
                                              const uint8_t *data, uint8_t *out) {
    DesKeySchedule k[2];
    uint8_t last[8] = {0};
    WipeOnExit<DesKeySchedule[2]> wipeKeys(k);
    WipeOnExit<uint8_t[8]> wipeLast(last);
    Core::ExpandKey(key, &k[0]);
    if (retail) Core::ExpandKey(key + 8, &k[1]);
    uint32_t l = DesLoad32(iv), r = DesLoad32(iv + 4);
    DesInitialPermutation(l, r);
    const size_t n = size_t(length), full = n / 8, rem = n % 8;
    if (rem) std::memcpy(last, data + 8 * full, rem);
    last[rem] = 0x80;
    // IP of block i + 1 is taken before the rounds of block i, so that it
    // is ready when the chain reaches it.
    auto permuted = [&](size_t i, uint32_t &bl, uint32_t &br) {
      const uint8_t *block = i < full ? data + 8 * i : last;
      bl = DesLoad32(block);
      br = DesLoad32(block + 4);
      DesInitialPermutation(bl, br);
    };
    uint32_t bl, br;
    permuted(0, bl, br);
    for (size_t i = 0; i < full; ++i) {
      KeepInMemory(k);  // as in Blocks
      l ^= bl;
      r ^= br;
      permuted(i + 1, bl, br);
      Rounds<false>(k[0], l, r);
    }
    l ^= bl;
    r ^= br;
    Rounds<false>(k[0], l, r);
    if (retail) {
      Rounds<true>(k[1], l, r);
      Rounds<false>(k[0], l, r);
    }
    DesFinalPermutation(l, r);
    DesStore32(out, l);
    DesStore32(out + 4, r);
  }
};

#endif
