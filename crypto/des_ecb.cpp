// SPDX-License-Identifier: BSD-3-Clause
// DES and two-key triple DES in ECB mode with 0x80 padding, and the
// SingleDES / TripleDES exports.
#include <climits>

#include "api/status_words.h"
#include "api/talven_export.h"
#include "crypto/des.h"
#include "crypto/des_bitslice.h"
#include "crypto/secure_wipe.h"

namespace {

// Fills in the job for length bytes from input into work: the whole blocks
// straight from input, a partial last block completed with 0x80 and zeros
// in a copy. The walk goes forward when work starts at or below input and
// backward otherwise, so no block is overwritten before it has been read,
// whatever the overlap.
template <bool Triple, bool Decipher>
void Ecb(const uint8_t *input, const uint8_t *key, uint8_t *work, int length, int *outLength) {
  // The padded length must still fit the 32-bit output length.
  if (length <= 0 || length > INT_MAX - 7) {
    *outLength = 0;
    return;
  }
  const size_t n = size_t(length), full = n / 8, rem = n % 8;
  uint8_t last[8];
  WipeOnExit<uint8_t[8]> wipeLast(last);
  if (rem) {
    std::memcpy(last, input + 8 * full, rem);
    last[rem] = 0x80;
    std::memset(last + rem + 1, 0, 7 - rem);
  }
  DesEcbJob job;
  job.in = input;
  job.last = rem ? last : nullptr;
  job.out = work;
  job.count = full + (rem != 0);
  job.key = key;
  job.triple = Triple;
  job.decipher = Decipher;
  job.backward = reinterpret_cast<uintptr_t>(work) > reinterpret_cast<uintptr_t>(input);
  DesEcbRun(job);
  *outLength = int(job.count * 8);
}

// The body of both exports. The ECB operation writes straight to output:
// it reads every block before writing it, which gives the same result as
// going through a separate working buffer.
int RunDesExport(int mode, const uint8_t *key, int length, const uint8_t *input, uint8_t *output, EcbOperation encipher,
                 EcbOperation decipher) {
  EcbOperation op = nullptr;
  switch (mode & 0xff) {
    case TALVEN_DES_MODE_ENCIPHER: op = encipher; break;
    case TALVEN_DES_MODE_DECIPHER: op = decipher; break;
    default: break;
  }
  if (op && length > 0 && key && input && output) {
    int outLength = 0;
    op(input, key, output, length, &outLength);
  }
  return kSwSuccess;
}

}  // namespace

void SingleDESEncipher(const uint8_t *input, const uint8_t *key, uint8_t *work, int length, int *outLength) {
  Ecb<false, false>(input, key, work, length, outLength);
}

void SingleDESDecipher(const uint8_t *input, const uint8_t *key, uint8_t *work, int length, int *outLength) {
  Ecb<false, true>(input, key, work, length, outLength);
}

void TripleDESEncipher(const uint8_t *input, const uint8_t *key, uint8_t *work, int length, int *outLength) {
  Ecb<true, false>(input, key, work, length, outLength);
}

void TripleDESDecipher(const uint8_t *input, const uint8_t *key, uint8_t *work, int length, int *outLength) {
  Ecb<true, true>(input, key, work, length, outLength);
}

TALVEN_EXPORT int TALVEN_CALL SingleDES(int mode, const unsigned char *key, int length, const unsigned char *input,
                                        unsigned char *output) {
  return RunDesExport(mode, key, length, input, output, SingleDESEncipher, SingleDESDecipher);
}

TALVEN_EXPORT int TALVEN_CALL TripleDES(int mode, const unsigned char *key, int length, const unsigned char *input,
                                        unsigned char *output) {
  return RunDesExport(mode, key, length, input, output, TripleDESEncipher, TripleDESDecipher);
}
