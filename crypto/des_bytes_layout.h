// SPDX-License-Identifier: BSD-3-Clause
// The layout of the byte-shuffle DES form (des_bytes_avx512.cpp): where each
// S-box input lies in its index byte, and which key bit each subkey bit of
// that layout is. Apart from the form, so that the key-wipe test can
// recognise the form's expanded key.
#ifndef TALVEN_CRYPTO_DES_BYTES_LAYOUT_H
#define TALVEN_CRYPTO_DES_BYTES_LAYOUT_H

#include <cstdint>

#include "crypto/des_key_schedule.h"

namespace des_bytes_layout {

// Where input a(k + 1) (k = 0..5) of S-box j lies in its index byte. Bits
// 0..3 are vpshufb's column, bits 6 and 7 select the table, bits 4 and 5
// stay zero. Chosen (by a search) so that the bits each S-box sends to the
// six S-boxes of the next round lie at six different positions: one table
// byte serves them all.
inline constexpr uint8_t kPos[8][6] = {
    {0, 1, 2, 3, 6, 7}, {0, 1, 2, 3, 6, 7}, {0, 1, 2, 3, 6, 7}, {1, 0, 2, 3, 7, 6},
    {0, 2, 1, 7, 3, 6}, {0, 2, 7, 3, 6, 1}, {1, 7, 6, 0, 3, 2}, {6, 1, 3, 0, 2, 7},
};

// The key bit (0 = the most significant of byte 0) of round n's subkey bit
// for input a(k + 1) of S-box j. The round's key is one 64-bit word, byte j
// holding S-box j's six bits at kPos[j].
constexpr unsigned KeyBit(unsigned n, unsigned j, unsigned k) {
  // Cooked word j % 2, byte lane 3 - j / 2, most significant first.
  return DesCookedKeyBit(n, j % 2, 8 * (3 - j / 2) + 5 - k) - 1;
}

}  // namespace des_bytes_layout

#endif
