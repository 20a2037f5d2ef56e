// SPDX-License-Identifier: BSD-3-Clause
// SingleMACVB and TripleMACVB: the MACs on hexadecimal text.
#include <cstring>

#include "api/talven_export.h"
#include "crypto/ct_public.h"
#include "crypto/hex_codec.h"
#include "crypto/hex_text.h"
#include "crypto/mac.h"
#include "crypto/secure_wipe.h"

namespace {

typedef int(TALVEN_CALL *MacOperation)(const unsigned char *, const unsigned char *, int, const unsigned char *,
                                       unsigned char *);

// Reads units of two characters from text, never past its terminating
// zero: from there on every character counts as "0". A null text reads as
// the empty text.
void ReadUnits(const char *text, size_t units, uint8_t *out) {
  bool ended = text == nullptr;
  size_t i = 0;
  for (size_t u = 0; u < units; ++u) {
    char unit[2];
    for (char &c : unit) {
      if (!ended && CtPublic(text[i] == 0)) ended = true;
      c = ended ? '0' : text[i];
      ++i;
    }
    out[u] = HexUnitToByte(unit);
  }
}

// More data than the MAC takes (over 1024 bytes) computes nothing: macText
// receives the empty text and the result is 0x6700, the MAC's own refusal.
int RunMacText(const char *keyText, size_t keyUnits, const char *ivText, const char *dataText, char *macText,
               MacOperation mac) {
  size_t length = 0;
  if (dataText) {
    // Counting stops once the text is known to be too long.
    while (length < 2 * size_t(kMacMaxLength) + 2 && !CtPublic(dataText[length] == 0)) ++length;
  }
  const size_t units = length / 2;
  if (units > size_t(kMacMaxLength)) {
    if (macText) macText[0] = 0;
    return kMacTooLong;
  }
  uint8_t key[16], iv[8], data[kMacMaxLength], code[4];
  WipeOnExit<uint8_t[16]> wipeKey(key);
  WipeOnExit<uint8_t[kMacMaxLength]> wipeData(data);
  ReadUnits(keyText, keyUnits, key);
  ReadUnits(ivText, 8, iv);
  ReadUnits(dataText, units, data);
  mac(key, iv, int(units), data, code);

  // Each MAC byte as two upper-case digits (base 16 without leading zeros,
  // brought to two characters with "0" in front, comes to the same).
  char result[9];
  for (size_t i = 0; i < 4; ++i) HexByteToChars(code[i], result + 2 * i);
  result[8] = 0;
  if (macText) std::memcpy(macText, result, sizeof result);
  return kSwSuccess;
}

}  // namespace

TALVEN_EXPORT int TALVEN_CALL SingleMACVB(const char *keyText, const char *ivText, int /*reserved*/,
                                          const char *dataText, char *macText) {
  return RunMacText(keyText, 8, ivText, dataText, macText, SingleMAC);
}

TALVEN_EXPORT int TALVEN_CALL TripleMACVB(const char *keyText, const char *ivText, int /*reserved*/,
                                          const char *dataText, char *macText) {
  return RunMacText(keyText, 16, ivText, dataText, macText, TripleMAC);
}
