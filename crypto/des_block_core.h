// SPDX-License-Identifier: BSD-3-Clause
// DES one block at a time, in constant time: the ECB jobs too small for a
// bit-sliced pass, the CBC chain of the MACs and their final blocks. Each
// core computes the round function without a table indexed by key or data:
// the S-boxes are 64-bit truth tables held in registers and read by a shift
// of the table by the S-box input (the portable core in general registers,
// the AVX2 and AVX-512 cores 32 lookups at once in vectors). The core is
// chosen once by cpuid; all give the same results.
#ifndef TALVEN_CRYPTO_DES_BLOCK_CORE_H
#define TALVEN_CRYPTO_DES_BLOCK_CORE_H

#include <cstdint>

#include "crypto/des_bitslice.h"

enum class DesBlockCore { kPortable, kAvx2, kAvx512 };
constexpr int kDesBlockCoreCount = 3;

struct DesBlockOps {
  // Any DesEcbJob, block by block.
  void (*ecb)(const DesEcbJob &job);
  // The CBC-MAC of ISO/IEC 9797-1 with padding method 2 from iv under the
  // 8-byte key, or with retail set the retail MAC under the 16-byte key
  // (the chain under K1, then D(K2) and E(K1)); the final 8 bytes to out.
  void (*mac)(const uint8_t *key, bool retail, const uint8_t *iv, int length, const uint8_t *data, uint8_t *out);
};

extern const DesBlockOps kDesBlockPortable;
extern const DesBlockOps kDesBlockAvx2;
extern const DesBlockOps kDesBlockAvx512;

bool DesBlockCoreSupported(DesBlockCore core);
const char *DesBlockCoreName(DesBlockCore core);
// The core in use: the forced one, else the fastest this processor runs.
DesBlockCore DesActiveBlockCore();
const DesBlockOps &DesBlockOpsInUse();
// Tests only: every block-wise operation takes the given core; false, and
// no change, when the processor cannot run it.
bool DesForceBlockCore(DesBlockCore core);
void DesClearForcedBlockCore();

#endif
