// SPDX-License-Identifier: BSD-3-Clause
// Hexadecimal codecs: CHexToBin (lenient decoder that compacts the caller's
// text in place) and BinToCHex (upper-case encoder), and their helpers.
#ifndef TALVEN_CRYPTO_HEX_CODEC_H
#define TALVEN_CRYPTO_HEX_CODEC_H

#include <cstddef>
#include <cstdint>

// Value of a hexadecimal digit character ("0"-"9", "A"-"F", "a"-"f"), or
// -1 for any other byte (0x80..0xFF included).
int HexDigitValue(char c);

// Moves the hexadecimal digits of text[0 .. length) to its front, in order,
// and sets the rest of those length bytes to zero; stores the number of
// digits in *digitCount. Works in place and needs no memory, so it always
// runs and returns true. Stores only bytes that change: text of digits
// alone (and a length of 0) is left untouched, never written.
bool CompactHexDigits(char *text, size_t length, size_t *digitCount);

// The byte that CHexToBin makes of compacted digits text[j], text[j + 1]
// (a lone last digit gives its own value).
inline uint8_t HexDigitsToByte(const char *digits, size_t j, size_t count) {
  int hi = HexDigitValue(digits[j]);
  return uint8_t(j + 1 < count ? hi * 16 + HexDigitValue(digits[j + 1]) : hi);
}

// The two upper-case characters for byte b, high half first.
void HexByteToChars(uint8_t b, char *out);

#endif
