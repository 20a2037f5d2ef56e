// SPDX-License-Identifier: BSD-3-Clause
// The working layout of the rounds. A 32-bit half block is held rotated
// left by one bit, so that standard bit 1 (the most significant) sits at
// bit 0 and bit 32 at bit 1. In this layout each group of six bits that the
// expansion E feeds to one S-box lies in one byte lane of either the word
// or the word rotated right by four, and a round needs no expansion step.
//
// A round subkey is "cooked" into two words: word 0 carries the six-bit
// groups for S1, S3, S5, S7 in the low six bits of bytes 3, 2, 1, 0;
// word 1 carries those for S2, S4, S6, S8 the same way. So with
// t = rotl(R, 28) ^ word 0 and u = R ^ word 1, the input of S-box k + 1
// (read most significant bit first, as E delivers it) is the low six bits
// of byte 3 - k / 2 of t (k even) or of u (k odd).
#ifndef TALVEN_CRYPTO_DES_ROUND_LAYOUT_H
#define TALVEN_CRYPTO_DES_ROUND_LAYOUT_H

#include <cstdint>

#include "crypto/des_standard.h"

namespace des_round_layout {

// Standard bit i (1..32) of a half block -> its position in the working
// layout.
constexpr unsigned WorkingPosition(unsigned i) { return (33 - i) % 32; }

// Bit position (0..31) of cooked subkey bit j (1..48): S-box group g is in
// word (g - 1) % 2, byte lane 3 - (g - 1) / 2, most significant bit first.
constexpr unsigned CookedShift(unsigned j) {
  unsigned g = (j - 1) / 6, s = (j - 1) % 6;
  return 24 - 8 * (g / 2) + (5 - s);
}
constexpr unsigned CookedWord(unsigned j) { return ((j - 1) / 6) % 2; }

// Byte of ((uint64_t)t << 32 | u) whose low six bits feed S-box k + 1.
constexpr unsigned InputByte(unsigned k) { return k % 2 == 0 ? 4 + 3 - k / 2 : 3 - k / 2; }

// Output bit q (0 = least significant) of S-box k + 1, as f's working-layout
// bit position after P.
constexpr unsigned OutputPosition(unsigned k, unsigned q) {
  const unsigned m = 4 * k + 4 - q;  // S output bit, numbered 1..32 as P reads it
  for (unsigned i = 1; i <= 32; ++i)
    if (des_standard::kP[i - 1] == m) return WorkingPosition(i);
  return 32;
}

// Bit q of the S-box k + 1 output for each of its 64 inputs: a 64-bit
// truth table, input x (E's bits most significant first) at bit x.
constexpr uint64_t TruthTable(unsigned k, unsigned q) {
  uint64_t t = 0;
  for (unsigned x = 0; x < 64; ++x) {
    const unsigned row = ((x >> 4) & 2) | (x & 1), col = (x >> 1) & 15;
    if ((des_standard::kS[k][row][col] >> q) & 1) t |= uint64_t(1) << x;
  }
  return t;
}

}  // namespace des_round_layout

#endif
