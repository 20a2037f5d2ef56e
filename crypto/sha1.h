// SPDX-License-Identifier: BSD-3-Clause
// SHA-1 (FIPS 180-1) on an incremental context with the record and result
// codes of the RFC 3174 sample interface.
#ifndef TALVEN_CRYPTO_SHA1_H
#define TALVEN_CRYPTO_SHA1_H

#include <cstddef>
#include <cstdint>

enum {
  shaSuccess = 0,
  shaNull = 1,        // a required address is null
  shaStateError = 3,  // input after the digest was finished
};

constexpr int kSha1DigestSize = 20;
// The constant K of each group of twenty steps (FIPS 180-4, 4.2.1).
inline constexpr uint32_t kSha1K[4] = {0x5a827999u, 0x6ed9eba1u, 0x8f1bbcdcu, 0xca62c1d6u};

struct SHA1Context {
  uint32_t Intermediate_Hash[5];  // H0..H4
  uint32_t Length_Low;            // message length in bits, low word
  uint32_t Length_High;           // and high word
  int32_t Message_Block_Index;    // bytes held in Message_Block
  uint8_t Message_Block[64];
  int32_t Computed;   // digest finished, no more input
  int32_t Corrupted;  // 0, or the code every later call returns
};

int SHA1Reset(SHA1Context *context);
int SHA1Input(SHA1Context *context, const uint8_t *bytes, uint32_t count);
int SHA1Result(SHA1Context *context, uint8_t *digest);
void SHA1PadMessage(SHA1Context *context);
void SHA1ProcessMessageBlock(SHA1Context *context);

// Compression of whole 64-byte blocks into the five chaining words.
void Sha1CompressPortable(uint32_t state[5], const uint8_t *blocks, size_t count);
// The same with the message schedule in SSSE3 vectors; only where
// Sha1CpuSupports(Sha1Path::kSsse3).
void Sha1CompressSsse3(uint32_t state[5], const uint8_t *blocks, size_t count);
// The same code built for AVX, BMI1 and BMI2; only where
// Sha1CpuSupports(Sha1Path::kAvxBmi2).
void Sha1CompressAvxBmi2(uint32_t state[5], const uint8_t *blocks, size_t count);
// The count blocks, then the tailCount blocks at tail, with the schedule of
// two blocks at a time in AVX2 vectors; only where
// Sha1CpuSupports(Sha1Path::kAvx2) (x86-64 code only).
void Sha1CompressAvx2(uint32_t state[5], const uint8_t *blocks, size_t count, const uint8_t *tail, size_t tailCount);
// The same with the x86 SHA extensions; only when Sha1CpuHasShaExtensions().
void Sha1CompressShaExtensions(uint32_t state[5], const uint8_t *blocks, size_t count);

// The compressions, slowest first; Sha1Compress takes the last one this
// processor can run.
enum class Sha1Path { kPortable, kSsse3, kAvxBmi2, kAvx2, kShaExtensions };
constexpr int kSha1PathCount = 5;
// Whether this processor can run the path (cpuid, asked once).
bool Sha1CpuSupports(Sha1Path path);
// Whether this processor has SHA, SSSE3 and SSE4.1.
bool Sha1CpuHasShaExtensions();
// The path Sha1Compress takes now, and a short name for it.
Sha1Path Sha1ActivePath();
const char *Sha1PathName(Sha1Path path);
// The compression chosen for this processor.
void Sha1Compress(uint32_t state[5], const uint8_t *blocks, size_t count);
// The same over the count blocks at blocks and then the tailCount blocks at
// tail (a message's last block or two, with the padding), as one call: a
// compression that takes blocks in pairs pairs them across the seam.
void Sha1CompressMessage(uint32_t state[5], const uint8_t *blocks, size_t count, const uint8_t *tail, size_t tailCount);
// Tests only: make Sha1Compress take the given path; false, and no change,
// when the processor cannot run it. Sha1ClearForcedPath chooses by cpuid
// again.
bool Sha1ForcePath(Sha1Path path);
void Sha1ClearForcedPath();

#endif
