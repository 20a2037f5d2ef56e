// SPDX-License-Identifier: BSD-3-Clause
// The DES key schedule of FIPS 46-3 as fixed bit permutations: PC-1 once,
// then per round the 28-bit rotations of C and D and PC-2 straight into the
// round's two cooked words (see des_round_layout.h), and the whole map from
// key bits to cooked bits that they compose to. Masked shifts only: no
// table is indexed by a key bit and nothing branches on one.
#ifndef TALVEN_CRYPTO_DES_KEY_SCHEDULE_H
#define TALVEN_CRYPTO_DES_KEY_SCHEDULE_H

#include <cstdint>

#include "crypto/des.h"
#include "crypto/des_bit_moves.h"
#include "crypto/des_round_layout.h"
#include "crypto/des_standard.h"

namespace des_key_schedule {

// Key byte 0 in bits 63..56: standard key bit b at bit 64 - b. PC-1 puts C
// in bits 55..28 and D in bits 27..0, bit 1 of C (PC-1's first) highest.
constexpr DesBitMoves MakePc1() {
  int to[64] = {};
  for (int &t : to) t = -1;
  for (int p = 0; p < 56; ++p) to[64 - des_standard::kPc1[p]] = 55 - p;
  return MakeDesBitMoves(to);
}

// C || D as above -> the cooked subkey, word 0 in the high half.
constexpr DesBitMoves MakePc2() {
  int to[64] = {};
  for (int &t : to) t = -1;
  for (unsigned j = 1; j <= 48; ++j)
    to[56 - des_standard::kPc2[j - 1]] =
        int(des_round_layout::CookedShift(j) + (des_round_layout::CookedWord(j) == 0 ? 32 : 0));
  return MakeDesBitMoves(to);
}

inline constexpr DesBitMoves kPc1 = MakePc1();
inline constexpr DesBitMoves kPc2 = MakePc2();

}  // namespace des_key_schedule

inline uint64_t DesLoad64(const uint8_t *p) {
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v = (v << 8) | p[i];
  return v;
}

// PC-1 of the key: C and D, 28 bits each. Parity bits are ignored.
inline void DesPermutedChoice1(const uint8_t *key, uint32_t &c, uint32_t &d) {
  const uint64_t cd = DesApplyBitMoves<des_key_schedule::kPc1, uint64_t>(DesLoad64(key));
  c = uint32_t(cd >> 28);
  d = uint32_t(cd) & 0x0fffffffu;
}

// PC-2 of (C_n, D_n), straight into the round's two cooked words.
inline void DesCookSubkey(uint32_t c, uint32_t d, uint32_t *k) {
  const uint64_t v = DesApplyBitMoves<des_key_schedule::kPc2, uint64_t>((uint64_t(c) << 28) | d);
  k[0] = uint32_t(v >> 32);
  k[1] = uint32_t(v);
}

constexpr uint32_t DesRotl28(uint32_t x, unsigned n) { return ((x << n) | (x >> (28 - n))) & 0x0fffffffu; }

// The sixteen cooked subkeys of an 8-byte key. No key is refused.
inline void DesExpandKey(const uint8_t *key, DesKeySchedule *schedule) {
  uint32_t c, d;
  DesPermutedChoice1(key, c, d);
#pragma GCC unroll 16
  for (int round = 0; round < 16; ++round) {
    c = DesRotl28(c, des_standard::kShifts[round]);
    d = DesRotl28(d, des_standard::kShifts[round]);
    DesCookSubkey(c, d, schedule->k + 2 * round);
  }
}

// The key bit (1..64, standard numbering: bit 1 is the most significant of
// byte 0) that bit `bit` (0..31) of cooked word `word` (0, 1) of round
// `round` (0..15) carries, or 0 where the cooked word holds no subkey bit.
// PC-1, the rotations and PC-2 compose to this fixed map, so a schedule can
// be made as one bit gather from the key.
constexpr unsigned DesCookedKeyBit(unsigned round, unsigned word, unsigned bit) {
  unsigned shift = 0;
  for (unsigned n = 0; n <= round; ++n) shift += des_standard::kShifts[n];
  for (unsigned j = 1; j <= 48; ++j) {
    if (des_round_layout::CookedWord(j) != word || des_round_layout::CookedShift(j) != bit) continue;
    const unsigned i = des_standard::kPc2[j - 1];  // of C || D, 1..56
    const unsigned half = i <= 28 ? 0 : 28, at = (i - 1 - half + shift) % 28;
    return des_standard::kPc1[half + at];
  }
  return 0;
}

#endif
