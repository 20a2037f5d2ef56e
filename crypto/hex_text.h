// SPDX-License-Identifier: BSD-3-Clause
// The two text readers of the DES and MAC text entry points, and the
// padding helper of the MAC text output.
#ifndef TALVEN_CRYPTO_HEX_TEXT_H
#define TALVEN_CRYPTO_HEX_TEXT_H

#include <cstddef>
#include <cstdint>

// Most characters of a text that ParseHexPairs reads (256 pairs).
constexpr size_t kHexPairsMaxChars = 512;

// Reads zero-terminated text in pairs of characters (at most 256 pairs; a
// last odd character is ignored). A digit counts its value, any other
// character 16; a pair whose values add up to 32 or more (two non-digits)
// stops the reading and gives 0, leaving the bytes of earlier pairs in out.
// Otherwise stores (first * 16 + second) mod 256 per pair and returns the
// number of pairs. out needs room for 256 bytes.
int ParseHexPairs(const char *text, uint8_t *out);

// One byte from two characters read without regard to case: "A"-"F" are
// 10-15, "0"-"9" their value, any other character 0.
uint8_t HexUnitToByte(const char *unit);

// Writes to out (room for outSize bytes, terminating zero included) the
// text preceded by as many copies of pad as width exceeds the text's
// length; none when it does not. Cuts the result short rather than write
// past outSize. Returns the length written.
size_t PadLeft(char *out, size_t outSize, const char *text, size_t width, const char *pad);

#endif
