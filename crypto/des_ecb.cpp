// DES and two-key triple DES in ECB mode with 0x80 padding, and the
// SingleDES / TripleDES exports.
#include <climits>

#include "api/talven_export.h"
#include "crypto/des.h"

namespace {

// Runs a block transform over length bytes from input into work. Blocks are
// read whole before their output is written, and the walk goes forward when
// work starts at or below input and backward otherwise, so no block is
// overwritten before it has been read, whatever the overlap.
template <class Transform>
void EcbRun(const uint8_t *input, uint8_t *work, int length, int *outLength, Transform transform) {
  // The padded length must still fit the 32-bit output length.
  if (length <= 0 || length > INT_MAX - 7) {
    *outLength = 0;
    return;
  }
  const size_t n = size_t(length), full = n / 8, rem = n % 8;
  const size_t blocks = full + (rem != 0);
  auto block = [&](size_t i) {
    uint8_t last[8];
    const uint8_t *src = input + 8 * i;
    if (i == full) {  // the partial last block, completed with 0x80 and zeros
      std::memcpy(last, src, rem);
      last[rem] = 0x80;
      std::memset(last + rem + 1, 0, 7 - rem);
      src = last;
    }
    uint32_t l = DesLoad32(src), r = DesLoad32(src + 4);
    DesInitialPermutation(l, r);
    transform(l, r);
    DesFinalPermutation(l, r);
    DesStore32(work + 8 * i, l);
    DesStore32(work + 8 * i + 4, r);
  };
  if (reinterpret_cast<uintptr_t>(work) <= reinterpret_cast<uintptr_t>(input)) {
    for (size_t i = 0; i < blocks; ++i) block(i);
  } else {
    for (size_t i = blocks; i-- > 0;) block(i);
  }
  *outLength = int(blocks * 8);
}

template <bool Decipher>
void SingleEcb(const uint8_t *input, const uint8_t *key, uint8_t *work, int length, int *outLength) {
  if (length <= 0) {
    *outLength = 0;
    return;
  }
  DesKeySchedule ks;
  DesExpandKey(key, &ks);
  EcbRun(input, work, length, outLength, [&](uint32_t &l, uint32_t &r) { DesRounds<Decipher>(ks, l, r); });
}

template <bool Decipher>
void TripleEcb(const uint8_t *input, const uint8_t *key, uint8_t *work, int length, int *outLength) {
  if (length <= 0) {
    *outLength = 0;
    return;
  }
  DesKeySchedule k1, k2;
  DesExpandKey(key, &k1);
  DesExpandKey(key + 8, &k2);
  EcbRun(input, work, length, outLength, [&](uint32_t &l, uint32_t &r) {
    DesRounds<Decipher>(k1, l, r);
    DesRounds<!Decipher>(k2, l, r);
    DesRounds<Decipher>(k1, l, r);
  });
}

typedef void (*EcbOperation)(const uint8_t *, const uint8_t *, uint8_t *, int, int *);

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
  return 0x9000;
}

}  // namespace

void SingleDESEncipher(const uint8_t *input, const uint8_t *key, uint8_t *work, int length, int *outLength) {
  SingleEcb<false>(input, key, work, length, outLength);
}

void SingleDESDecipher(const uint8_t *input, const uint8_t *key, uint8_t *work, int length, int *outLength) {
  SingleEcb<true>(input, key, work, length, outLength);
}

void TripleDESEncipher(const uint8_t *input, const uint8_t *key, uint8_t *work, int length, int *outLength) {
  TripleEcb<false>(input, key, work, length, outLength);
}

void TripleDESDecipher(const uint8_t *input, const uint8_t *key, uint8_t *work, int length, int *outLength) {
  TripleEcb<true>(input, key, work, length, outLength);
}

TALVEN_EXPORT int TALVEN_CALL SingleDES(int mode, const unsigned char *key, int length, const unsigned char *input,
                                        unsigned char *output) {
  return RunDesExport(mode, key, length, input, output, SingleDESEncipher, SingleDESDecipher);
}

TALVEN_EXPORT int TALVEN_CALL TripleDES(int mode, const unsigned char *key, int length, const unsigned char *input,
                                        unsigned char *output) {
  return RunDesExport(mode, key, length, input, output, TripleDESEncipher, TripleDESDecipher);
}
