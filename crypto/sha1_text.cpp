// SPDX-License-Identifier: BSD-3-Clause
// SHA1VB: SHA-1 of a message given as hexadecimal text.
#include <cstring>

#include "api/talven_export.h"
#include "crypto/hex_codec.h"
#include "crypto/sha1.h"

// The text is compacted in place as CHexToBin does, and the message is the
// first textLength / 2 bytes of what CHexToBin would write into a
// zero-filled work area: the decoded bytes, then zeros (which include the
// decoder's terminating zero). The message is fed to the hash in pieces
// from a small buffer, so any textLength is hashed in full without a work
// area of the message's size.
TALVEN_EXPORT int TALVEN_CALL SHA1VB(char *text, unsigned int textLength, char *digestText) {
  size_t digits = 0;
  if (text) CompactHexDigits(text, textLength, &digits);
  const size_t decoded = (digits + 1) / 2;
  const size_t messageLength = textLength / 2;

  SHA1Context context;
  SHA1Reset(&context);
  uint8_t piece[512];
  for (size_t pos = 0; pos < messageLength;) {
    const size_t n = messageLength - pos < sizeof piece ? messageLength - pos : sizeof piece;
    for (size_t k = 0; k < n; ++k) {
      const size_t b = pos + k;
      piece[k] = b < decoded ? HexDigitsToByte(text, 2 * b, digits) : 0;
    }
    SHA1Input(&context, piece, uint32_t(n));
    pos += n;
  }
  uint8_t digest[kSha1DigestSize];
  SHA1Result(&context, digest);
  if (digestText) BinToCHex(digestText, digest, kSha1DigestSize);
  return 1;
}
