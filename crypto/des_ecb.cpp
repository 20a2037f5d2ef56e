// SPDX-License-Identifier: BSD-3-Clause
// DES and two-key triple DES in ECB mode with 0x80 padding, and the
// SingleDES / TripleDES exports.
#include <climits>

#include "api/status_words.h"
#include "api/talven_export.h"
#include "crypto/des.h"
#include "crypto/des_bitslice.h"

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

template <bool Decipher>
void TableBlocks(const DesEcbJob &job, const DesKeySchedule &k1, const DesKeySchedule &k2) {
  auto block = [&](size_t i) {
    const uint8_t *src = job.last && i + 1 == job.count ? job.last : job.in + 8 * i;
    uint32_t l = DesLoad32(src), r = DesLoad32(src + 4);
    DesInitialPermutation(l, r);
    DesRounds<Decipher>(k1, l, r);
    if (job.triple) {
      DesRounds<!Decipher>(k2, l, r);
      DesRounds<Decipher>(k1, l, r);
    }
    DesFinalPermutation(l, r);
    DesStore32(job.out + 8 * i, l);
    DesStore32(job.out + 8 * i + 4, r);
  };
  if (!job.backward) {
    for (size_t i = 0; i < job.count; ++i) block(i);
  } else {
    for (size_t i = job.count; i-- > 0;) block(i);
  }
}

// The body of both exports. The ECB operation writes straight to output:
// it reads every block before writing it, which gives the same result as
// going through a separate working buffer.
int RunDesExport(int mode, const uint8_t *key, int length, const uint8_t *input, uint8_t *output,
                 EcbOperation encipher, EcbOperation decipher) {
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

// One block under one key: the key schedule folded into the rounds.
template <bool Decipher>
void TableSingleBlock(const DesEcbJob &job) {
  const uint8_t *src = job.last ? job.last : job.in;
  uint32_t l = DesLoad32(src), r = DesLoad32(src + 4);
  DesInitialPermutation(l, r);
  DesRoundsWithKey<Decipher>(job.key, l, r);
  DesFinalPermutation(l, r);
  DesStore32(job.out, l);
  DesStore32(job.out + 4, r);
}

}  // namespace

void DesEcbTable(const DesEcbJob &job) {
  if (job.count == 1 && !job.triple) {
    if (job.decipher)
      TableSingleBlock<true>(job);
    else
      TableSingleBlock<false>(job);
    return;
  }
  DesKeySchedule k1, k2;
  DesExpandKey(job.key, &k1);
  if (job.triple) DesExpandKey(job.key + 8, &k2);
  if (job.decipher)
    TableBlocks<true>(job, k1, job.triple ? k2 : k1);
  else
    TableBlocks<false>(job, k1, job.triple ? k2 : k1);
}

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
