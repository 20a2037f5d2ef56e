// SPDX-License-Identifier: BSD-3-Clause
// The SHA-1 context operations and the SHA1 export.
#include "crypto/sha1.h"

#include <cstring>

#include "api/talven_export.h"
#include "crypto/secure_wipe.h"

namespace {

// Bytes SHA1Input may take before Length_Low next wraps to exactly zero,
// which is where the high word is carried into. A Length_Low that is not a
// multiple of 8 never wraps to zero, so it never carries.
uint64_t BytesUntilCarry(uint32_t lengthLow) {
  if (lengthLow % 8 != 0) return UINT64_MAX;
  return (uint64_t(1) << 32) / 8 - lengthLow / 8;
}

// Appends count bytes in order, compressing every full block; whole blocks
// go from the input straight to the compression.
void Absorb(SHA1Context *context, const uint8_t *bytes, size_t count) {
  size_t index = size_t(context->Message_Block_Index);
  if (index > 0) {
    size_t take = 64 - index < count ? 64 - index : count;
    std::memcpy(context->Message_Block + index, bytes, take);
    bytes += take;
    count -= take;
    index += take;
    if (index < 64) {
      context->Message_Block_Index = int32_t(index);
      return;
    }
    SHA1ProcessMessageBlock(context);
  }
  if (count >= 64) {
    Sha1Compress(context->Intermediate_Hash, bytes, count / 64);
    bytes += count / 64 * 64;
    count %= 64;
  }
  std::memcpy(context->Message_Block, bytes, count);
  context->Message_Block_Index = int32_t(count);
}

}  // namespace

int SHA1Reset(SHA1Context *context) {
  if (!context) return shaNull;
  context->Length_Low = 0;
  context->Length_High = 0;
  context->Message_Block_Index = 0;
  context->Intermediate_Hash[0] = 0x67452301u;
  context->Intermediate_Hash[1] = 0xefcdab89u;
  context->Intermediate_Hash[2] = 0x98badcfeu;
  context->Intermediate_Hash[3] = 0x10325476u;
  context->Intermediate_Hash[4] = 0xc3d2e1f0u;
  context->Computed = 0;
  context->Corrupted = 0;
  return shaSuccess;
}

// Byte for byte the sample interface's input loop, taken in runs: a run
// ends where the bit count carries into Length_High, which may overflow the
// 64-bit count and mark the context corrupted after that byte.
int SHA1Input(SHA1Context *context, const uint8_t *bytes, uint32_t count) {
  if (count == 0) return shaSuccess;
  if (!context || !bytes) return shaNull;
  if (context->Computed) {
    context->Corrupted = shaStateError;
    return shaStateError;
  }
  if (context->Corrupted) return context->Corrupted;
  uint64_t remaining = count;
  while (remaining > 0 && !context->Corrupted) {
    const uint64_t untilCarry = BytesUntilCarry(context->Length_Low);
    const uint64_t run = remaining < untilCarry ? remaining : untilCarry;
    Absorb(context, bytes, size_t(run));
    bytes += run;
    remaining -= run;
    context->Length_Low += uint32_t(run * 8);
    if (run == untilCarry) {  // Length_Low has just wrapped to zero
      if (++context->Length_High == 0) context->Corrupted = 1;
    }
  }
  return shaSuccess;
}

void SHA1PadMessage(SHA1Context *context) {
  int32_t index = context->Message_Block_Index;
  context->Message_Block[index++] = 0x80;
  if (index > 56) {
    std::memset(context->Message_Block + index, 0, size_t(64 - index));
    SHA1ProcessMessageBlock(context);
    index = 0;
  }
  std::memset(context->Message_Block + index, 0, size_t(56 - index));
  for (int i = 0; i < 4; ++i) {
    context->Message_Block[56 + i] = uint8_t(context->Length_High >> (24 - 8 * i));
    context->Message_Block[60 + i] = uint8_t(context->Length_Low >> (24 - 8 * i));
  }
  SHA1ProcessMessageBlock(context);
}

void SHA1ProcessMessageBlock(SHA1Context *context) {
  Sha1Compress(context->Intermediate_Hash, context->Message_Block, 1);
  context->Message_Block_Index = 0;
}

int SHA1Result(SHA1Context *context, uint8_t *digest) {
  if (!context || !digest) return shaNull;
  if (context->Corrupted) return context->Corrupted;
  if (!context->Computed) {
    SHA1PadMessage(context);
    std::memset(context->Message_Block, 0, sizeof context->Message_Block);
    context->Length_Low = 0;
    context->Length_High = 0;
    context->Computed = 1;
  }
  for (int i = 0; i < 5; ++i) {
    const uint32_t h = context->Intermediate_Hash[i];
    const uint8_t word[4] = {uint8_t(h >> 24), uint8_t(h >> 16), uint8_t(h >> 8), uint8_t(h)};
    std::memcpy(digest + 4 * i, word, 4);
  }
  return shaSuccess;
}

// The context operations' result in one pass: a message of at most 2^32 - 1
// bytes never carries its bit count out of 64 bits, so the whole blocks go
// straight to the compression and the rest, with the padding, follows from
// one local buffer. A null data address is taken as no data, as SHA1Input
// takes it (it refuses the bytes, and the result is that of no message).
TALVEN_EXPORT int TALVEN_CALL SHA1(const unsigned char *data, unsigned int length, unsigned char *digest) {
  if (!digest) return shaNull;
  if (!data) length = 0;
  uint32_t h[5] = {0x67452301u, 0xefcdab89u, 0x98badcfeu, 0x10325476u, 0xc3d2e1f0u};
  const size_t whole = length / 64, rest = length % 64;
  // The last block or two: the rest of the data, 0x80, zeros, and the
  // message length in bits, big-endian, in the last eight bytes. The zeros
  // go in first as whole blocks, which the compiler writes with a few
  // stores instead of calling memset for the odd length between.
  uint8_t tail[128];
  const size_t tailBlocks = rest < 56 ? 1 : 2;
  std::memset(tail, 0, 64);
  if (tailBlocks == 2) std::memset(tail + 64, 0, 64);
  if (rest > 0) std::memcpy(tail, data + 64 * whole, rest);
  tail[rest] = 0x80;
  const uint64_t bits = uint64_t(length) * 8;
  for (int i = 0; i < 8; ++i) tail[64 * tailBlocks - 8 + i] = uint8_t(bits >> (56 - 8 * i));
  Sha1CompressMessage(h, data, whole, tail, tailBlocks);
  // Without message bytes in the tail (a length that is a multiple of 64)
  // it holds only the padding and the length, and needs no wipe.
  if (rest > 0) SecureWipe(tail, 64 * tailBlocks);
  for (int i = 0; i < 5; ++i) {
    const uint8_t word[4] = {uint8_t(h[i] >> 24), uint8_t(h[i] >> 16), uint8_t(h[i] >> 8), uint8_t(h[i])};
    std::memcpy(digest + 4 * i, word, 4);
  }
  return shaSuccess;
}
