// SPDX-License-Identifier: BSD-3-Clause
// CBC-MACs of ISO/IEC 9797-1 (padding method 2) from a caller's initial
// value: MAC algorithm 1 (SingleMAC) and 3, the retail MAC (TripleMAC).
#ifndef TALVEN_CRYPTO_MAC_H
#define TALVEN_CRYPTO_MAC_H

#include <cstdint>

#include "api/status_words.h"

// Longest data the MAC exports accept; 0x6700 refuses anything longer.
constexpr int kMacMaxLength = 1024;
constexpr int kMacTooLong = kSwWrongLength;

// Pads data (0x80, then zeros to a multiple of 8; always at least one byte)
// and chains it with DES under the 8-byte key, starting from iv. Writes the
// final 8-byte chaining value to result. 0 <= length <= kMacMaxLength.
void CBCMAC(const uint8_t *key, const uint8_t *iv, int length, const uint8_t *data, uint8_t *result);

#endif
