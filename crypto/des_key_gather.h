// SPDX-License-Identifier: BSD-3-Clause
// The key schedule as one bit gather from the key, for the vector block
// cores: for each cooked word (DesCookedKeyBit), a byte shuffle puts into
// byte b the key byte holding the key bit that bit b carries, and an AND
// with that bit tells whether it is set. Constants only: the shuffles and
// masks depend on the word, never on the key.
#ifndef TALVEN_CRYPTO_DES_KEY_GATHER_H
#define TALVEN_CRYPTO_DES_KEY_GATHER_H

#include <cstdint>

#include "crypto/des_key_schedule.h"

struct DesKeyGather {
  // Cooked word w (round w / 2), byte b: the key byte holding its bit b;
  // 0x80 (a zero byte) where bit b holds no key bit.
  alignas(64) uint8_t shuffle[32][32];
  // The bit within that byte; 1 where bit b holds no key bit, so that the
  // zero byte neither equals nor shares a bit with it.
  alignas(64) uint8_t mask[32][32];
};

constexpr DesKeyGather MakeDesKeyGather() {
  DesKeyGather g{};
  for (unsigned w = 0; w < 32; ++w) {
    for (unsigned b = 0; b < 32; ++b) {
      const unsigned bit = DesCookedKeyBit(w / 2, w % 2, b);
      g.shuffle[w][b] = bit ? uint8_t((bit - 1) / 8) : 0x80;
      g.mask[w][b] = bit ? uint8_t(0x80u >> ((bit - 1) % 8)) : 1;
    }
  }
  return g;
}

alignas(64) inline constexpr DesKeyGather kDesKeyGather = MakeDesKeyGather();

#endif
