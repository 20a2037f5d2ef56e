// SPDX-License-Identifier: BSD-3-Clause
// The DES key schedule of FIPS 46-3 as fixed bit permutations: PC-1 once,
// then per round the 28-bit rotations of C and D and PC-2 straight into the
// round's two cooked words (see des_round_layout.h). Masked shifts only: no
// table is indexed by a key bit and nothing branches on one.
#ifndef TALVEN_CRYPTO_DES_KEY_SCHEDULE_H
#define TALVEN_CRYPTO_DES_KEY_SCHEDULE_H

#include <cstdint>
#include <cstring>

#include "crypto/des.h"
#include "crypto/des_bit_moves.h"
#include "crypto/des_round_layout.h"
#include "crypto/des_standard.h"
#include "crypto/secure_wipe.h"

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

// C_n || D_n of the sixteen rounds (PC-2's input).
inline void DesRoundHalves(const uint8_t *key, uint64_t *cd) {
  uint32_t c, d;
  DesPermutedChoice1(key, c, d);
#pragma GCC unroll 16
  for (int round = 0; round < 16; ++round) {
    c = DesRotl28(c, des_standard::kShifts[round]);
    d = DesRotl28(d, des_standard::kShifts[round]);
    cd[round] = (uint64_t(c) << 28) | d;
  }
}

// PC-2 of sizeof(W) / 8 rounds at once, W a vector of 64-bit lanes: each
// C_n || D_n becomes its round's cooked words (word 0 in the high half).
template <class W>
inline void DesCookLanes(const uint64_t *cd, uint64_t *cooked) {
  W v;
  std::memcpy(&v, cd, sizeof v);
  v = DesApplyBitMoves<des_key_schedule::kPc2, W>(v);
  std::memcpy(cooked, &v, sizeof v);
}

// DesExpandKey with PC-2 applied to sizeof(W) / 8 rounds at once, W a
// vector of 64-bit lanes.
template <class W>
inline void DesExpandKeyLanes(const uint8_t *key, DesKeySchedule *schedule) {
  constexpr int kLanes = int(sizeof(W) / 8);
  static_assert(16 % kLanes == 0, "whole vectors of rounds");
  uint32_t c, d;
  DesPermutedChoice1(key, c, d);
  alignas(sizeof(W)) uint64_t cd[16];
#pragma GCC unroll 16
  for (int round = 0; round < 16; ++round) {
    c = DesRotl28(c, des_standard::kShifts[round]);
    d = DesRotl28(d, des_standard::kShifts[round]);
    cd[round] = (uint64_t(c) << 28) | d;
  }
#pragma GCC unroll 16
  for (int g = 0; g < 16; g += kLanes) {
    W v;
    std::memcpy(&v, cd + g, sizeof v);
    v = DesApplyBitMoves<des_key_schedule::kPc2, W>(v);
    std::memcpy(cd + g, &v, sizeof v);
  }
#pragma GCC unroll 16
  for (int round = 0; round < 16; ++round) {
    schedule->k[2 * round] = uint32_t(cd[round] >> 32);
    schedule->k[2 * round + 1] = uint32_t(cd[round]);
  }
  SecureWipe(cd, sizeof cd);
}

#endif
