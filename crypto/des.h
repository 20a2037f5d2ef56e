// SPDX-License-Identifier: BSD-3-Clause
// DES (FIPS 46-3) and two-key triple DES: key schedule, permutations,
// rounds, block and ECB operations. The round code is inline so that the
// ECB and MAC loops keep both halves in registers across blocks.
#ifndef TALVEN_CRYPTO_DES_H
#define TALVEN_CRYPTO_DES_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "crypto/des_standard.h"
#include "crypto/des_tables.h"

// Sixteen cooked round subkeys, two words each (see des_tables.h).
struct DesKeySchedule {
  uint32_t k[32];
};

// Key schedule of FIPS 46-3 (PC-1, the shift schedule, PC-2). Parity bits
// are ignored; no key is refused.
void DesExpandKey(const uint8_t *key, DesKeySchedule *schedule);

// PC-1 of the key: C and D, 28 bits each.
inline void DesPermutedChoice1(const uint8_t *key, uint32_t &c, uint32_t &d) {
  const DesKeyTables &t = kDesKeyTables;
  const uint64_t cd = t.pc1[0][key[0] >> 1] | t.pc1[1][key[1] >> 1] | t.pc1[2][key[2] >> 1] |
                      t.pc1[3][key[3] >> 1] | t.pc1[4][key[4] >> 1] | t.pc1[5][key[5] >> 1] |
                      t.pc1[6][key[6] >> 1] | t.pc1[7][key[7] >> 1];
  c = uint32_t(cd >> 28);
  d = uint32_t(cd) & 0x0fffffffu;
}

// PC-2 of (C_n, D_n), straight into the round's two cooked words.
inline void DesCookSubkey(uint32_t c, uint32_t d, uint32_t *k) {
  const DesKeyTables &t = kDesKeyTables;
  const uint32_t hc = t.pc2[0][c >> 21] | t.pc2[1][(c >> 14) & 0x7f] | t.pc2[2][(c >> 7) & 0x7f] | t.pc2[3][c & 0x7f];
  const uint32_t hd = t.pc2[4][d >> 21] | t.pc2[5][(d >> 14) & 0x7f] | t.pc2[6][(d >> 7) & 0x7f] | t.pc2[7][d & 0x7f];
  k[0] = (hc & 0xffff0000u) | (hd >> 16);
  k[1] = (hc << 16) | (hd & 0x0000ffffu);
}

constexpr uint32_t DesRotl28(uint32_t x, unsigned n) { return ((x << n) | (x >> (28 - n))) & 0x0fffffffu; }

constexpr uint32_t DesRotl(uint32_t x, unsigned n) { return (x << n) | (x >> ((32 - n) & 31)); }

// One step of the bit-swap network: exchanges the bits of a selected by
// mask << shift with the bits of b selected by mask.
constexpr void DesSwapBits(uint32_t &a, uint32_t &b, unsigned shift, uint32_t mask) {
  uint32_t t = ((a >> shift) ^ b) & mask;
  b ^= t;
  a ^= t << shift;
}

// IP in five bit-swap steps (l = bytes 0-3, r = bytes 4-7, big-endian),
// followed by the rotation into the working layout.
constexpr void DesInitialPermutation(uint32_t &l, uint32_t &r) {
  DesSwapBits(l, r, 4, 0x0f0f0f0fu);
  DesSwapBits(l, r, 16, 0x0000ffffu);
  DesSwapBits(r, l, 2, 0x33333333u);
  DesSwapBits(r, l, 8, 0x00ff00ffu);
  DesSwapBits(l, r, 1, 0x55555555u);
  l = DesRotl(l, 1);
  r = DesRotl(r, 1);
}

// IP^-1: the same steps undone in reverse order.
constexpr void DesFinalPermutation(uint32_t &l, uint32_t &r) {
  l = DesRotl(l, 31);
  r = DesRotl(r, 31);
  DesSwapBits(l, r, 1, 0x55555555u);
  DesSwapBits(r, l, 8, 0x00ff00ffu);
  DesSwapBits(r, l, 2, 0x33333333u);
  DesSwapBits(l, r, 16, 0x0000ffffu);
  DesSwapBits(l, r, 4, 0x0f0f0f0fu);
}

// f(R, K) for one round; k points at the round's two cooked words. Each
// S-box index is a whole byte (the tables ignore its top two bits), so it
// takes one move or shift to reach, with no mask in the rounds' chain.
inline uint32_t DesF(uint32_t r, const uint32_t *k) {
  const uint32_t(&sp)[8][256] = kDesSpBoxes.sp;
  const uint32_t u = r ^ k[1], t = DesRotl(r, 28) ^ k[0];
  return sp[1][u >> 24] ^ sp[3][uint8_t(u >> 16)] ^ sp[5][uint8_t(u >> 8)] ^ sp[7][uint8_t(u)] ^ sp[0][t >> 24] ^
         sp[2][uint8_t(t >> 16)] ^ sp[4][uint8_t(t >> 8)] ^ sp[6][uint8_t(t)];
}

// The sixteen rounds on a block in the working layout, including the final
// exchange of the halves: (l, r) goes in as (L0, R0) and comes out as
// (R16, L16). Decipherment runs the subkeys in reverse order. Because the
// output is the IP-image of the DES result, rounds can be chained directly
// (triple DES, CBC-MAC) without IP^-1 and IP in between.
template <bool Decipher>
inline void DesRounds(const DesKeySchedule &schedule, uint32_t &l, uint32_t &r) {
  const uint32_t *k = schedule.k;
#pragma GCC unroll 8
  for (int i = 0; i < 16; i += 2) {
    l ^= DesF(r, k + 2 * (Decipher ? 15 - i : i));
    r ^= DesF(l, k + 2 * (Decipher ? 14 - i : i + 1));
  }
  uint32_t t = l;
  l = r;
  r = t;
}

// DesRounds with the key schedule folded in: each round's subkey is made
// just before the round. The schedule's lookups do not depend on the block,
// so they run beside the rounds' chain of dependent lookups instead of
// before it, which is most of the cost of a single block. Decipherment
// walks the schedule backward from C16 = C0, D16 = D0 (the shifts add up
// to 28).
template <bool Decipher>
inline void DesRoundsWithKey(const uint8_t *key, uint32_t &l, uint32_t &r) {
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
      l ^= DesF(r, k);
    else
      r ^= DesF(l, k);
  }
  const uint32_t t = l;
  l = r;
  r = t;
}

inline uint32_t DesLoad32(const uint8_t *p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

inline void DesStore32(uint8_t *p, uint32_t v) {
  p[0] = uint8_t(v >> 24);
  p[1] = uint8_t(v >> 16);
  p[2] = uint8_t(v >> 8);
  p[3] = uint8_t(v);
}

// One block under an 8-byte key; in and out may be the same 8 bytes.
void DESEncipherBlock(const uint8_t *in, const uint8_t *key, uint8_t *out);
void DESDecipherBlock(const uint8_t *in, const uint8_t *key, uint8_t *out);

// ECB over length bytes, the last partial block completed with 0x80 and
// zeros. The result goes to work, which must hold the padded length and may
// be the input buffer or overlap it in any way. outLength receives the
// padded length, or 0 when length <= 0 (nothing is written then).
void SingleDESEncipher(const uint8_t *input, const uint8_t *key, uint8_t *work, int length, int *outLength);
void SingleDESDecipher(const uint8_t *input, const uint8_t *key, uint8_t *work, int length, int *outLength);
// Two-key triple DES, key = K1 || K2: E(K1, D(K2, E(K1, x))) and its inverse.
void TripleDESEncipher(const uint8_t *input, const uint8_t *key, uint8_t *work, int length, int *outLength);
void TripleDESDecipher(const uint8_t *input, const uint8_t *key, uint8_t *work, int length, int *outLength);

// Any of the four above.
using EcbOperation = void (*)(const uint8_t *input, const uint8_t *key, uint8_t *work, int length, int *outLength);

#endif
