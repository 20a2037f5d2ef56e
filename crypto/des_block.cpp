// SPDX-License-Identifier: BSD-3-Clause
// Single-block DES encipherment and decipherment under an 8-byte key.
#include "crypto/des.h"

namespace {

template <bool Decipher>
void DesBlock(const uint8_t *in, const uint8_t *key, uint8_t *out) {
  uint32_t l = DesLoad32(in), r = DesLoad32(in + 4);
  DesInitialPermutation(l, r);
  DesRoundsWithKey<Decipher>(key, l, r);
  DesFinalPermutation(l, r);
  DesStore32(out, l);
  DesStore32(out + 4, r);
}

}  // namespace

void DESEncipherBlock(const uint8_t *in, const uint8_t *key, uint8_t *out) { DesBlock<false>(in, key, out); }

void DESDecipherBlock(const uint8_t *in, const uint8_t *key, uint8_t *out) { DesBlock<true>(in, key, out); }
