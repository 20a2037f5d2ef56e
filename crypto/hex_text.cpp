// SPDX-License-Identifier: BSD-3-Clause
// ParseHexPairs, HexUnitToByte and PadLeft.
#include "crypto/hex_text.h"

#include <cstring>

#include "crypto/ct_public.h"
#include "crypto/hex_codec.h"

namespace {

// Value of a character in a pair: its digit value, or 16 for a non-digit.
// The text variants read keys through these, so none of them branches on
// the character; only the end of the text and a refused pair (which set
// lengths) are declared public.
int PairValue(char c) {
  const int v = HexDigitValue(c), none = v >> 8;  // all ones for a non-digit
  return (v & ~none) | (16 & none);
}

}  // namespace

int ParseHexPairs(const char *text, uint8_t *out) {
  size_t m = 0;
  while (m <= kHexPairsMaxChars && !CtPublic(text[m] == 0)) ++m;  // stops at 513
  const size_t pairs = m / 2;
  for (size_t j = 0; j < pairs; ++j) {
    int hi = PairValue(text[2 * j]), lo = PairValue(text[2 * j + 1]);
    if (CtPublic(hi + lo >= 32)) return 0;
    out[j] = uint8_t(hi * 16 + lo);
  }
  return int(pairs);
}

// Without regard to case; a non-digit counts as 0.
uint8_t HexUnitToByte(const char *unit) {
  auto value = [](char c) {
    const int v = HexDigitValue(c);
    return v & ~(v >> 8);
  };
  return uint8_t(value(unit[0]) * 16 + value(unit[1]));
}

size_t PadLeft(char *out, size_t outSize, const char *text, size_t width, const char *pad) {
  if (outSize == 0) return 0;
  size_t n = 0;
  auto append = [&](const char *s) {
    for (; *s && n + 1 < outSize; ++s) out[n++] = *s;
  };
  const size_t length = std::strlen(text);
  for (size_t i = length; i < width; ++i) append(pad);
  append(text);
  out[n] = 0;
  return n;
}
