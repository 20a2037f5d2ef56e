// SPDX-License-Identifier: BSD-3-Clause
// SingleDESVB and TripleDESVB: DES and triple DES on hexadecimal text.
#include <cstring>

#include "api/status_words.h"
#include "api/talven_export.h"
#include "crypto/des.h"
#include "crypto/hex_codec.h"
#include "crypto/hex_text.h"
#include "crypto/secure_wipe.h"

namespace {

constexpr size_t kMaxPairs = kHexPairsMaxChars / 2;

// Key bytes that keyText does not supply (too short, or cut off by a
// refused pair) stay zero. A refused pair in dataText gives no data, and
// outText then receives the empty text, as does a mode other than 1 or 2.
int RunDesText(int mode, const char *keyText, const char *dataText, char *outText, EcbOperation encipher,
               EcbOperation decipher) {
  char text[2 * kMaxPairs + 1];
  text[0] = 0;
  int outLength = 0;
  EcbOperation op = nullptr;
  switch (mode & 0xff) {
    case TALVEN_DES_MODE_ENCIPHER: op = encipher; break;
    case TALVEN_DES_MODE_DECIPHER: op = decipher; break;
    default: break;
  }
  if (op) {
    uint8_t data[kMaxPairs], key[kMaxPairs] = {0}, result[kMaxPairs];
    WipeOnExit<uint8_t[kMaxPairs]> wipeData(data), wipeKey(key), wipeResult(result);
    const int n = dataText ? ParseHexPairs(dataText, data) : 0;
    if (keyText) ParseHexPairs(keyText, key);
    op(data, key, result, n, &outLength);
    for (int i = 0; i < outLength; ++i) HexByteToChars(result[i], text + 2 * i);
    text[2 * outLength] = 0;
  }
  if (outText) std::memcpy(outText, text, 2 * size_t(outLength) + 1);
  SecureWipe(text, sizeof text);
  return kSwSuccess;
}

}  // namespace

TALVEN_EXPORT int TALVEN_CALL SingleDESVB(int mode, const char *keyText, int /*reserved*/, const char *dataText,
                                          char *outText) {
  return RunDesText(mode, keyText, dataText, outText, SingleDESEncipher, SingleDESDecipher);
}

TALVEN_EXPORT int TALVEN_CALL TripleDESVB(int mode, const char *keyText, int /*reserved*/, const char *dataText,
                                          char *outText) {
  return RunDesText(mode, keyText, dataText, outText, TripleDESEncipher, TripleDESDecipher);
}
