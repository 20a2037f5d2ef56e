// SPDX-License-Identifier: BSD-3-Clause
// Bit-sliced DES over a word type W: 64-bit words, or GCC vectors of them.
// Slice i holds one bit of every block of the pass, one block per bit lane,
// so IP, E, P and the key schedule become fixed choices of slices (tables
// computed here from des_standard.h) and each round is the 48 key XORs and
// the eight S-box circuits. Included only by the files that build one form
// each, with the instruction set of that form: everything here has internal
// linkage, so that copies built for different instruction sets never mix.
#ifndef TALVEN_CRYPTO_DES_BITSLICE_ENGINE_H
#define TALVEN_CRYPTO_DES_BITSLICE_ENGINE_H

#include <cstring>

#include "crypto/des_bitslice.h"
#include "crypto/des_key_schedule.h"
#include "crypto/des_sbox_circuits.h"
#include "crypto/des_standard.h"
#include "crypto/secure_wipe.h"

namespace {
namespace des_bitslice {

#define DES_BITSLICE_INLINE inline __attribute__((always_inline))

// Where standard bit i (0 = the first) of every block lies after Load: the
// blocks are taken as little-endian words, so the bytes come in reverse
// order and the bits of each byte in order (the transposition takes the
// most significant bit of a word to slice 0).
constexpr unsigned SlotOf(unsigned bit) { return 8 * (7 - bit / 8) + bit % 8; }

struct Tables {
  uint8_t l[32], r[32];   // the slice of L0 / R0 bit i + 1, through IP
  uint8_t sboxOut[32];    // S-box output bit q (0..31): which bit of f (0..31)
  uint8_t storeFrom[64];  // the slice Store takes for its row o: where output bit i with SlotOf(i) = o lies
  uint8_t shift[16];      // the rotation of C and D in round n, 0..27
};

constexpr Tables MakeTables() {
  using namespace des_standard;
  Tables t{};
  for (unsigned i = 0; i < 32; ++i) {
    t.l[i] = uint8_t(SlotOf(kIp[i] - 1u));
    t.r[i] = uint8_t(SlotOf(kIp[32 + i] - 1u));
    t.sboxOut[kP[i] - 1] = uint8_t(i);
  }
  // Output bit o is bit i of R16 || L16, where IP takes input bit o + 1 to
  // position i: IP^-1 inverts IP.
  for (unsigned i = 0; i < 64; ++i) {
    const unsigned o = kIp[i] - 1u;
    t.storeFrom[SlotOf(o)] = i < 32 ? t.r[i] : t.l[i - 32];
  }
  unsigned shift = 0;
  for (unsigned n = 0; n < 16; ++n) {
    shift += kShifts[n];
    t.shift[n] = uint8_t(shift % 28);
  }
  return t;
}

inline constexpr Tables kTables = MakeTables();

// The way blocks become slices and back in the forms of any width: block b
// goes to lane b % kGroups of row b / kGroups, as it lies in memory, and
// each lane's 64 x 64 bit matrix is transposed by the recursive swap.
template <class W>
struct TransposeIo {
  static constexpr size_t kGroups = sizeof(W) / 8;
  static constexpr size_t kBlocks = 64 * kGroups;

  // One step of the transposition: swaps the J x J blocks off the diagonal
  // of every 2J x 2J block, in each lane's 64 x 64 bit matrix (rows a[0..63],
  // columns most significant bit first), rows taken from src.
  template <unsigned J>
  static DES_BITSLICE_INLINE void TransposeStep(const W *src, const uint8_t *from, W *a, uint64_t m) {
    const W mask = W{} | m;
#pragma GCC unroll 32
    for (unsigned k = 0; k < 64; k = ((k | J) + 1) & ~J) {
      const W x = src[from ? from[k] : k], y = src[from ? from[k | J] : k | J];
      const W t = (x ^ (y >> J)) & mask;
      a[k] = x ^ t;
      a[k | J] = y ^ (t << J);
    }
  }

  // a = the transposition of rows src[from[0..63]] (src[0..63] when from
  // is null).
  static void Transpose(const W *src, const uint8_t *from, W (&a)[64]) {
    TransposeStep<32>(src, from, a, 0x00000000ffffffffu);
    TransposeStep<16>(a, nullptr, a, 0x0000ffff0000ffffu);
    TransposeStep<8>(a, nullptr, a, 0x00ff00ff00ff00ffu);
    TransposeStep<4>(a, nullptr, a, 0x0f0f0f0f0f0f0f0fu);
    TransposeStep<2>(a, nullptr, a, 0x3333333333333333u);
    TransposeStep<1>(a, nullptr, a, 0x5555555555555555u);
  }

  // count blocks (the last from last when it is not null) into slices.
  static void Load(const uint8_t *in, size_t count, const uint8_t *last, W (&s)[64]) {
    uint8_t *rows = reinterpret_cast<uint8_t *>(s);
    if (count < kBlocks) std::memset(s, 0, sizeof s);
    const size_t whole = last ? count - 1 : count;
    std::memcpy(rows, in, 8 * whole);
    if (last) std::memcpy(rows + 8 * whole, last, 8);
    Transpose(s, nullptr, s);
  }

  // The slices after the rounds, rows in the order Load made them, back
  // into blocks.
  static void Store(const W (&s)[64], uint8_t *out, size_t count) {
    W t[64];
    WipeOnExit<W[64]> wipeRows(t);
    Transpose(s, kTables.storeFrom, t);
    std::memcpy(out, t, 8 * count);
  }
};

// W holds the slices; KW the words of the key, all zeros or all ones: W
// itself, or a 64-bit word that the vector code broadcasts as it uses it.
// Io moves kBlocks blocks into the slices and back (Load, Store).
template <class W, class KW, class Io = TransposeIo<W>>
struct Engine {
  static constexpr size_t kBlocks = Io::kBlocks;

  // C0 and D0 twice over: the subkey bits of round n are c[shift_n + p]
  // and d[shift_n + p] for fixed p, so a round addresses them from two
  // pointers and constant offsets.
  struct Key {
    KW c[56], d[56];
  };

  // PC-1 once in a general register (the masked shifts of the block cores),
  // then each bit of C and D stretched to a word: fixed shifts only.
  static void ExpandKey(const uint8_t *key, Key &k) {
    uint32_t c, d;
    DesPermutedChoice1(key, c, d);
#pragma GCC unroll 28
    for (unsigned j = 0; j < 28; ++j) {
      // C bit j + 1 (PC-1's first is the most significant of the 28).
      const KW cw = KW{} | (0 - uint64_t((c >> (27 - j)) & 1)), dw = KW{} | (0 - uint64_t((d >> (27 - j)) & 1));
      k.c[j] = k.c[j + 28] = cw;
      k.d[j] = k.d[j + 28] = dw;
    }
  }

  // Bit I of E(Y) xor K_n, where Y is the half the round reads.
  template <bool XisL, int I>
  static DES_BITSLICE_INLINE W In(const W *s, const KW *c, const KW *d) {
    constexpr unsigned p = des_standard::kPc2[I];
    constexpr unsigned slot = (XisL ? kTables.r : kTables.l)[des_standard::kE[I] - 1];
    if constexpr (p <= 28) return s[slot] ^ c[p - 1];
    return s[slot] ^ d[p - 29];
  }

  // The slice of S-box output bit Q (0..31) in X, the half the round writes.
  template <bool XisL, int Q>
  static constexpr unsigned Out = (XisL ? kTables.l : kTables.r)[kTables.sboxOut[Q]];

  // S-box B of one round: its six bits of E(Y) xor K_n in, its four bits
  // of P xor-ed into X.
  template <int B, bool XisL>
  static DES_BITSLICE_INLINE void Box(W *s, const KW *c, const KW *d) {
    constexpr int e = 6 * B, q = 4 * B;
    const W a1 = In<XisL, e>(s, c, d), a2 = In<XisL, e + 1>(s, c, d), a3 = In<XisL, e + 2>(s, c, d);
    const W a4 = In<XisL, e + 3>(s, c, d), a5 = In<XisL, e + 4>(s, c, d), a6 = In<XisL, e + 5>(s, c, d);
    W &o1 = s[Out<XisL, q>], &o2 = s[Out<XisL, q + 1>], &o3 = s[Out<XisL, q + 2>], &o4 = s[Out<XisL, q + 3>];
    if constexpr (B == 0) DesSbox1(a1, a2, a3, a4, a5, a6, o1, o2, o3, o4);
    if constexpr (B == 1) DesSbox2(a1, a2, a3, a4, a5, a6, o1, o2, o3, o4);
    if constexpr (B == 2) DesSbox3(a1, a2, a3, a4, a5, a6, o1, o2, o3, o4);
    if constexpr (B == 3) DesSbox4(a1, a2, a3, a4, a5, a6, o1, o2, o3, o4);
    if constexpr (B == 4) DesSbox5(a1, a2, a3, a4, a5, a6, o1, o2, o3, o4);
    if constexpr (B == 5) DesSbox6(a1, a2, a3, a4, a5, a6, o1, o2, o3, o4);
    if constexpr (B == 6) DesSbox7(a1, a2, a3, a4, a5, a6, o1, o2, o3, o4);
    if constexpr (B == 7) DesSbox8(a1, a2, a3, a4, a5, a6, o1, o2, o3, o4);
  }

  // X ^= f(Y, K_n), the subkey read through c and d.
  template <bool XisL>
  static DES_BITSLICE_INLINE void Round(W *s, const KW *c, const KW *d) {
    Box<0, XisL>(s, c, d);
    Box<1, XisL>(s, c, d);
    Box<2, XisL>(s, c, d);
    Box<3, XisL>(s, c, d);
    Box<4, XisL>(s, c, d);
    Box<5, XisL>(s, c, d);
    Box<6, XisL>(s, c, d);
    Box<7, XisL>(s, c, d);
  }

  // Sixteen rounds, the first on the half that starts as L when StartL.
  // The halves stay where they are, so a DES of a triple that follows
  // starts on the other half: IP^-1 and IP between two passes cancel.
  template <bool Decipher, bool StartL>
  static __attribute__((noinline)) void Rounds(W *s, const Key &k) {
    for (int n = 0; n < 16; n += 2) {
      const unsigned s0 = kTables.shift[Decipher ? 15 - n : n], s1 = kTables.shift[Decipher ? 14 - n : n + 1];
      Round<StartL>(s, k.c + s0, k.d + s0);
      Round<!StartL>(s, k.c + s1, k.d + s1);
    }
  }

  static void Transform(const DesEcbJob &job, const Key &k1, const Key &k2, W *s) {
    if (!job.triple) {
      if (job.decipher)
        Rounds<true, true>(s, k1);
      else
        Rounds<false, true>(s, k1);
    } else if (job.decipher) {
      Rounds<true, true>(s, k1);
      Rounds<false, false>(s, k2);
      Rounds<true, true>(s, k1);
    } else {
      Rounds<false, true>(s, k1);
      Rounds<true, false>(s, k2);
      Rounds<false, true>(s, k1);
    }
  }

  // The expanded keys and the pass's slices are wiped on the way out.
  static __attribute__((noinline)) void Passes(const DesEcbJob &job) {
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
      Io::Load(job.in + 8 * first, n, first + n == job.count ? job.last : nullptr, s);
      Transform(job, k1, job.triple ? k2 : k1, s);
      Io::Store(s, job.out + 8 * first, n);
    }
  }

  // Deeper than the frames of Passes and what it calls: its buffers, Io's
  // and as much again for the registers the rounds spill (key words among
  // them). Measured at -O3: 4 KiB for 64-bit words, 16 KiB for AVX2, 17 KiB
  // for 512-bit vectors, 5.5 KiB for the AVX-512 form of 128 blocks.
  static constexpr size_t kStackBytes = 2 * sizeof(Key) + 4 * sizeof(W[64]) + 4096;

  static void Run(const DesEcbJob &job) {
    Passes(job);
    SecureWipeStack(kStackBytes);
  }
};

#undef DES_BITSLICE_INLINE

}  // namespace des_bitslice
}  // namespace

#endif
