// SPDX-License-Identifier: BSD-3-Clause
// Single-block DES encipherment and decipherment under an 8-byte key.
#include "crypto/des.h"
#include "crypto/des_block_core.h"

namespace {

void DesBlock(const uint8_t *in, const uint8_t *key, uint8_t *out, bool decipher) {
  DesEcbJob job;
  job.in = in;
  job.last = nullptr;
  job.out = out;
  job.count = 1;
  job.key = key;
  job.triple = false;
  job.decipher = decipher;
  job.backward = false;
  DesBlockOpsInUse().ecb(job);
}

}  // namespace

void DESEncipherBlock(const uint8_t *in, const uint8_t *key, uint8_t *out) { DesBlock(in, key, out, false); }

void DESDecipherBlock(const uint8_t *in, const uint8_t *key, uint8_t *out) { DesBlock(in, key, out, true); }
