// SPDX-License-Identifier: BSD-3-Clause
// ECB over many blocks under one key: block by block in constant time for
// a few blocks (des_block_core.h), bit-sliced DES (one bit lane per block, the S-boxes as gate
// circuits) for more. The bit-sliced forms run 64, 128 or 256 blocks per
// pass in 64-bit words, SSE2 or AVX2 vectors, or 64 to 512 with AVX-512,
// chosen by cpuid; with AVX-512 up to 128 blocks go instead through a form
// that holds each S-box input as a byte and looks the S-boxes up with byte
// shuffles, 64 blocks per pass. Their memory accesses do not depend on the
// key or the data.
#ifndef TALVEN_CRYPTO_DES_BITSLICE_H
#define TALVEN_CRYPTO_DES_BITSLICE_H

#include <cstddef>
#include <cstdint>

// count blocks from in to out. The last one is taken from last instead when
// last is not null (a padded copy of a partial block). Each pass reads all
// of its blocks before it writes any; passes go from the first to the last,
// or the other way round when backward, so that out may overlap in either
// direction.
struct DesEcbJob {
  const uint8_t *in;
  const uint8_t *last;
  uint8_t *out;
  size_t count;
  const uint8_t *key;  // 8 bytes, or 16 (K1 || K2) when triple
  bool triple;         // E(K1, D(K2, E(K1, x))), or its inverse when decipher
  bool decipher;
  bool backward;
};

// The ways through a job, slowest first.
enum class DesPath { kBlockwise, kBitslice64, kBitsliceSse2, kBitsliceAvx2, kBitsliceAvx512, kBytesAvx512 };
constexpr int kDesPathCount = 6;

// Fewer blocks than this go block by block (measured: below it the fixed
// cost of a bit-sliced pass outweighs the block-wise rounds).
constexpr size_t kDesBitsliceMinBlocks = 14;
// The byte-shuffle form from this many blocks (measured: its pass costs
// about as much as five blocks one by one) up to this many (two passes;
// above, the bit-sliced AVX-512 form is faster).
constexpr size_t kDesBytesMinBlocks = 6;
constexpr size_t kDesBytesMaxBlocks = 128;

void DesEcbRun(const DesEcbJob &job);

// Each bit-sliced path on its own, only where DesCpuSupports.
void DesEcbBitslice64(const DesEcbJob &job);
void DesEcbBitsliceSse2(const DesEcbJob &job);
void DesEcbBitsliceAvx2(const DesEcbJob &job);
void DesEcbBitsliceAvx512(const DesEcbJob &job);
// Not bit-sliced: 64 blocks per pass, each S-box input a byte, the S-boxes
// as vpshufb tables (des_bytes_avx512.cpp); where DesCpuSupports.
void DesEcbBytesAvx512(const DesEcbJob &job);

bool DesCpuSupports(DesPath path);
const char *DesPathName(DesPath path);
// The path DesEcbRun takes for count blocks.
DesPath DesChoosePath(size_t count);
// Tests only: every job takes the given path, whatever its size; false, and
// no change, when the processor cannot run it.
bool DesForcePath(DesPath path);
void DesClearForcedPath();

#endif
