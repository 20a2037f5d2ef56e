// SPDX-License-Identifier: BSD-3-Clause
// Bit-sliced DES over a word type W: 64-bit words, or GCC vectors of them.
// Slice i holds standard bit i + 1 of every block of the pass, one block per
// bit lane, so IP, E, P and the key schedule become fixed choices of slices
// (tables computed here from des_standard.h) and each round is the 48 key
// XORs and the eight S-box circuits. Included only by the files that build
// one form each, with the instruction set of that form.
#ifndef TALVEN_CRYPTO_DES_BITSLICE_ENGINE_H
#define TALVEN_CRYPTO_DES_BITSLICE_ENGINE_H

#include <cstring>

#include "crypto/des_bitslice.h"
#include "crypto/des_sbox_circuits.h"
#include "crypto/des_standard.h"
#include "crypto/secure_wipe.h"

namespace des_bitslice {

struct Tables {
  uint8_t keyBit[16][48];  // round n, subkey bit m: which key bit (0..63)
  uint8_t sboxOut[32];     // S-box output bit q (0..31): which bit of f (0..31)
  uint8_t finalBit[64];    // output bit o: which bit of R16 || L16 (0..63)
};

constexpr Tables MakeTables() {
  using namespace des_standard;
  Tables t{};
  unsigned shift = 0;
  for (unsigned n = 0; n < 16; ++n) {
    shift += kShifts[n];
    for (unsigned m = 0; m < 48; ++m) {
      const unsigned p = kPc2[m];  // bit of C_n || D_n, 1..56
      const unsigned p0 = p <= 28 ? (p - 1 + shift) % 28 + 1 : 28 + (p - 29 + shift) % 28 + 1;
      t.keyBit[n][m] = uint8_t(kPc1[p0 - 1] - 1);
    }
  }
  for (unsigned i = 0; i < 32; ++i) t.sboxOut[kP[i] - 1] = uint8_t(i);
  for (unsigned i = 0; i < 64; ++i) t.finalBit[kIp[i] - 1] = uint8_t(i);  // IP^-1 inverts IP
  return t;
}

inline constexpr Tables kTables = MakeTables();

inline uint64_t LoadBigEndian64(const uint8_t *p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return __builtin_bswap64(v);
}

inline void StoreBigEndian64(uint8_t *p, uint64_t v) {
  v = __builtin_bswap64(v);
  std::memcpy(p, &v, 8);
}

template <class W>
struct Engine {
  static constexpr size_t kGroups = sizeof(W) / 8;
  static constexpr size_t kBlocks = 64 * kGroups;

  struct Key {
    W bit[64];  // all ones in every lane where key bit i + 1 is set
  };

  static W Splat(uint64_t v) {
    W w{};
    w |= v;
    return w;
  }

  static void ExpandKey(const uint8_t *key, Key &k) {
    for (int i = 0; i < 64; ++i) k.bit[i] = Splat(0 - uint64_t((key[i >> 3] >> (7 - (i & 7))) & 1));
  }

  // One step of the transposition: swaps the J x J blocks off the diagonal
  // of every 2J x 2J block, in each lane's 64 x 64 bit matrix (rows a[0..63],
  // columns most significant bit first).
  template <unsigned J>
  static inline __attribute__((always_inline)) void TransposeStep(W (&a)[64], uint64_t m) {
    const W mask = Splat(m);
#pragma GCC unroll 32
    for (unsigned k = 0; k < 64; k = ((k | J) + 1) & ~J) {
      const W t = (a[k] ^ (a[k | J] >> J)) & mask;
      a[k] ^= t;
      a[k | J] ^= t << J;
    }
  }

  static void Transpose(W (&a)[64]) {
    TransposeStep<32>(a, 0x00000000ffffffffu);
    TransposeStep<16>(a, 0x0000ffff0000ffffu);
    TransposeStep<8>(a, 0x00ff00ff00ff00ffu);
    TransposeStep<4>(a, 0x0f0f0f0f0f0f0f0fu);
    TransposeStep<2>(a, 0x3333333333333333u);
    TransposeStep<1>(a, 0x5555555555555555u);
  }

  // Block 64 g + j goes to lane g of row j; then the rows become slices.
  static void Load(const uint8_t *in, size_t count, const uint8_t *last, W (&s)[64]) {
    uint8_t *lanes = reinterpret_cast<uint8_t *>(s);
    if (count < kBlocks) std::memset(s, 0, sizeof s);
    for (size_t b = 0; b < count; ++b) {
      const uint8_t *p = last && b + 1 == count ? last : in + 8 * b;
      const uint64_t v = LoadBigEndian64(p);
      std::memcpy(lanes + 8 * ((b & 63) * kGroups + (b >> 6)), &v, 8);
    }
    Transpose(s);
  }

  static void Store(W (&s)[64], uint8_t *out, size_t count) {
    Transpose(s);
    const uint8_t *lanes = reinterpret_cast<const uint8_t *>(s);
    for (size_t b = 0; b < count; ++b) {
      uint64_t v;
      std::memcpy(&v, lanes + 8 * ((b & 63) * kGroups + (b >> 6)), 8);
      StoreBigEndian64(out + 8 * b, v);
    }
  }

  // S-box B of one round: its six bits of E(R) xor K_n in, its four bits
  // of P xor-ed into L.
  template <int B>
  static inline __attribute__((always_inline)) void Box(W (&l)[32], const W (&r)[32], const W *key, const uint8_t *kb) {
    using des_standard::kE;
    constexpr int e = 6 * B, q = 4 * B;
    const W a1 = r[kE[e] - 1] ^ key[kb[e]], a2 = r[kE[e + 1] - 1] ^ key[kb[e + 1]];
    const W a3 = r[kE[e + 2] - 1] ^ key[kb[e + 2]], a4 = r[kE[e + 3] - 1] ^ key[kb[e + 3]];
    const W a5 = r[kE[e + 4] - 1] ^ key[kb[e + 4]], a6 = r[kE[e + 5] - 1] ^ key[kb[e + 5]];
    W &o1 = l[kTables.sboxOut[q]], &o2 = l[kTables.sboxOut[q + 1]];
    W &o3 = l[kTables.sboxOut[q + 2]], &o4 = l[kTables.sboxOut[q + 3]];
    if constexpr (B == 0) DesSbox1(a1, a2, a3, a4, a5, a6, o1, o2, o3, o4);
    if constexpr (B == 1) DesSbox2(a1, a2, a3, a4, a5, a6, o1, o2, o3, o4);
    if constexpr (B == 2) DesSbox3(a1, a2, a3, a4, a5, a6, o1, o2, o3, o4);
    if constexpr (B == 3) DesSbox4(a1, a2, a3, a4, a5, a6, o1, o2, o3, o4);
    if constexpr (B == 4) DesSbox5(a1, a2, a3, a4, a5, a6, o1, o2, o3, o4);
    if constexpr (B == 5) DesSbox6(a1, a2, a3, a4, a5, a6, o1, o2, o3, o4);
    if constexpr (B == 6) DesSbox7(a1, a2, a3, a4, a5, a6, o1, o2, o3, o4);
    if constexpr (B == 7) DesSbox8(a1, a2, a3, a4, a5, a6, o1, o2, o3, o4);
  }

  // L ^= f(R, K_n), the subkey bits at key[kb[0..47]].
  static inline __attribute__((always_inline)) void Round(W (&l)[32], const W (&r)[32], const W *key,
                                                          const uint8_t *kb) {
    Box<0>(l, r, key, kb);
    Box<1>(l, r, key, kb);
    Box<2>(l, r, key, kb);
    Box<3>(l, r, key, kb);
    Box<4>(l, r, key, kb);
    Box<5>(l, r, key, kb);
    Box<6>(l, r, key, kb);
    Box<7>(l, r, key, kb);
  }

  // Sixteen rounds on (L0, R0) = (l, r); afterwards r holds R16 and l L16,
  // the halves of the output before IP^-1, ready to enter the next DES of
  // a triple with their roles exchanged.
  template <bool Decipher>
  static __attribute__((noinline)) void Rounds(W (&l)[32], W (&r)[32], const Key &key) {
    for (int n = 0; n < 16; n += 2) {
      Round(l, r, key.bit, kTables.keyBit[Decipher ? 15 - n : n]);
      Round(r, l, key.bit, kTables.keyBit[Decipher ? 14 - n : n + 1]);
    }
  }

  static void Transform(const DesEcbJob &job, const Key &k1, const Key &k2, W (&s)[64]) {
    W l[32], r[32];
    WipeOnExit<W[32]> wipeL(l), wipeR(r);
    for (int i = 0; i < 32; ++i) {
      l[i] = s[des_standard::kIp[i] - 1];
      r[i] = s[des_standard::kIp[32 + i] - 1];
    }
    if (!job.triple) {
      if (job.decipher)
        Rounds<true>(l, r, k1);
      else
        Rounds<false>(l, r, k1);
    } else if (job.decipher) {
      Rounds<true>(l, r, k1);
      Rounds<false>(r, l, k2);
      Rounds<true>(l, r, k1);
    } else {
      Rounds<false>(l, r, k1);
      Rounds<true>(r, l, k2);
      Rounds<false>(l, r, k1);
    }
    for (int o = 0; o < 64; ++o) {
      const unsigned p = kTables.finalBit[o];
      s[o] = p < 32 ? r[p] : l[p - 32];
    }
  }

  // The expanded keys and the pass's slices are wiped on the way out.
  static void Run(const DesEcbJob &job) {
    Key k[2];
    W s[64];
    WipeOnExit<Key[2]> wipeKeys(k);
    WipeOnExit<W[64]> wipeSlices(s);
    Key &k1 = k[0], &k2 = k[1];
    ExpandKey(job.key, k1);
    if (job.triple) ExpandKey(job.key + 8, k2);
    const size_t passes = (job.count + kBlocks - 1) / kBlocks;
    for (size_t i = 0; i < passes; ++i) {
      const size_t pass = job.backward ? passes - 1 - i : i;
      const size_t first = pass * kBlocks;
      const size_t n = job.count - first < kBlocks ? job.count - first : kBlocks;
      Load(job.in + 8 * first, n, first + n == job.count ? job.last : nullptr, s);
      Transform(job, k1, job.triple ? k2 : k1, s);
      Store(s, job.out + 8 * first, n);
    }
  }
};

}  // namespace des_bitslice

#endif
