// SPDX-License-Identifier: BSD-3-Clause
// CHexToBin and BinToCHex.
#include "crypto/hex_codec.h"

#include "api/talven_export.h"

namespace {

// kDigitValue[byte]: the digit's value, or -1 for a non-digit.
struct DigitValues {
  int8_t v[256];
};
constexpr DigitValues MakeDigitValues() {
  DigitValues t{};
  for (int i = 0; i < 256; ++i) t.v[i] = -1;
  for (int i = 0; i < 10; ++i) t.v['0' + i] = int8_t(i);
  for (int i = 0; i < 6; ++i) t.v['A' + i] = t.v['a' + i] = int8_t(10 + i);
  return t;
}
constexpr DigitValues kDigitValue = MakeDigitValues();

// kHexPair[byte]: the two upper-case characters of the byte.
struct HexPairs {
  char c[256][2];
};
constexpr HexPairs MakeHexPairs() {
  HexPairs t{};
  const char digits[] = "0123456789ABCDEF";
  for (int i = 0; i < 256; ++i) {
    t.c[i][0] = digits[i >> 4];
    t.c[i][1] = digits[i & 15];
  }
  return t;
}
constexpr HexPairs kHexPair = MakeHexPairs();

// All ones when lo <= c <= hi, else zero, without a branch: both
// differences are negative only inside the range (c is 0..255).
constexpr int InRange(int c, int lo, int hi) { return ((lo - 1 - c) & (c - hi - 1)) >> 8; }

// One upper-case digit of the value n (0..15), without a table: the digits
// run on by 7 from "A".
constexpr char DigitOf(unsigned n) { return char('0' + n + (((9u - n) >> 8) & 7u)); }

}  // namespace

// Arithmetic instead of kDigitValue: the text variants decode keys with it.
int HexDigitValue(char ch) {
  const int c = uint8_t(ch);
  const int d = InRange(c, '0', '9'), u = InRange(c, 'A', 'F'), l = InRange(c, 'a', 'f');
  return (d & (c - '0')) | (u & (c - 'A' + 10)) | (l & (c - 'a' + 10)) | ~(d | u | l);
}

void HexByteToChars(uint8_t b, char *out) {
  out[0] = DigitOf(b >> 4);
  out[1] = DigitOf(b & 15u);
}

bool CompactHexDigits(char *text, size_t length, size_t *digitCount) {
  // Only bytes that change are stored, so text that is already just its
  // digits (a string constant, read-only memory) is never written.
  size_t d = 0;
  for (size_t i = 0; i < length; ++i) {
    const char c = text[i];
    if (kDigitValue.v[uint8_t(c)] < 0) continue;
    if (text[d] != c) text[d] = c;
    ++d;
  }
  for (size_t i = d; i < length; ++i) {
    if (text[i] != 0) text[i] = 0;
  }
  *digitCount = d;
  return true;
}

TALVEN_EXPORT unsigned char *TALVEN_CALL CHexToBin(unsigned char *out, char *text, int length) {
  if (!out) return out;
  size_t d = 0;
  if (length > 0) {
    // No text to read: the empty result, as for a text without digits.
    if (!text) {
      out[0] = 0;
      return out;
    }
    CompactHexDigits(text, size_t(length), &d);
  }
  size_t o = 0;
  for (size_t j = 0; j + 1 < d; j += 2)
    out[o++] = uint8_t(kDigitValue.v[uint8_t(text[j])] * 16 + kDigitValue.v[uint8_t(text[j + 1])]);
  if (d % 2) out[o++] = uint8_t(kDigitValue.v[uint8_t(text[d - 1])]);
  out[o] = 0;
  return out;
}

TALVEN_EXPORT char *TALVEN_CALL BinToCHex(char *out, const unsigned char *bytes, unsigned int length) {
  if (!out) return out;
  // No bytes to read: the empty text.
  if (!bytes) {
    out[0] = 0;
    return out;
  }
  for (size_t i = 0; i < length; ++i) {
    out[2 * i] = kHexPair.c[bytes[i]][0];
    out[2 * i + 1] = kHexPair.c[bytes[i]][1];
  }
  out[2 * size_t(length)] = 0;
  return out;
}
