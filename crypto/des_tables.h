// SPDX-License-Identifier: BSD-3-Clause
// Precomputed DES tables, derived at compile time from the FIPS 46-3 tables
// in des_tables.cpp.
//
// Working layout: a 32-bit half block is held rotated left by one bit, so
// that standard bit 1 (the most significant) sits at bit 0 and bit 32 at
// bit 1. In this layout each group of six bits that the expansion E feeds to
// one S-box lies in one byte lane of either the word or the word rotated
// right by four, and a round needs no expansion step at all.
//
// A round subkey is "cooked" into two words: word 0 carries the six-bit
// groups for S1, S3, S5, S7 in the low six bits of bytes 3, 2, 1, 0;
// word 1 carries those for S2, S4, S6, S8 the same way.
#ifndef TALVEN_CRYPTO_DES_TABLES_H
#define TALVEN_CRYPTO_DES_TABLES_H

#include <cstdint>

struct DesSpBoxes {
  // sp[k][b]: P applied to the output of S-box k+1 for the six-bit input
  // b & 63 (read most significant bit first, as E delivers it), in the
  // working layout. XOR-ing the eight entries of a round gives f(R, K). The
  // top two bits of b are ignored, so a round can index by a whole byte.
  uint32_t sp[8][256];
};

struct DesKeyTables {
  // pc1[i][b >> 1]: where the seven key bits of key byte i land after PC-1,
  // as a 56-bit value C (high 28 bits) and D (low 28 bits).
  uint64_t pc1[8][128];
  // pc2[j][v]: the subkey bits that PC-2 takes from the j-th group of seven
  // bits of C (j = 0..3) or of D (j = 4..7), most significant group first.
  // A C entry holds the bits for cooked word 0 in its high half and for
  // word 1 in its low half (both from the words' high halves); a D entry
  // holds the words' low halves in the same order.
  uint32_t pc2[8][128];
};

extern const DesSpBoxes kDesSpBoxes;
extern const DesKeyTables kDesKeyTables;

#endif
