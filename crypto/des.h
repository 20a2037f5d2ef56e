// SPDX-License-Identifier: BSD-3-Clause
// DES (FIPS 46-3) and two-key triple DES: the permutations shared by every
// form, the block and ECB operations. The rounds are in des_block_engine.h.
#ifndef TALVEN_CRYPTO_DES_H
#define TALVEN_CRYPTO_DES_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "crypto/des_standard.h"

// Sixteen cooked round subkeys, two words each (see des_round_layout.h).
struct DesKeySchedule {
  uint32_t k[32];
};

constexpr uint32_t DesRotl(uint32_t x, unsigned n) { return (x << n) | (x >> ((32 - n) & 31)); }

// One step of the bit-swap network: exchanges the bits of a selected by
// mask << shift with the bits of b selected by mask.
constexpr void DesSwapBits(uint32_t &a, uint32_t &b, unsigned shift, uint32_t mask) {
  uint32_t t = ((a >> shift) ^ b) & mask;
  b ^= t;
  a ^= t << shift;
}

// IP in five bit-swap steps (l = bytes 0-3, r = bytes 4-7, big-endian),
// followed by the rotation into the working layout.
constexpr void DesInitialPermutation(uint32_t &l, uint32_t &r) {
  DesSwapBits(l, r, 4, 0x0f0f0f0fu);
  DesSwapBits(l, r, 16, 0x0000ffffu);
  DesSwapBits(r, l, 2, 0x33333333u);
  DesSwapBits(r, l, 8, 0x00ff00ffu);
  DesSwapBits(l, r, 1, 0x55555555u);
  l = DesRotl(l, 1);
  r = DesRotl(r, 1);
}

// IP^-1: the same steps undone in reverse order.
constexpr void DesFinalPermutation(uint32_t &l, uint32_t &r) {
  l = DesRotl(l, 31);
  r = DesRotl(r, 31);
  DesSwapBits(l, r, 1, 0x55555555u);
  DesSwapBits(r, l, 8, 0x00ff00ffu);
  DesSwapBits(r, l, 2, 0x33333333u);
  DesSwapBits(l, r, 16, 0x0000ffffu);
  DesSwapBits(l, r, 4, 0x0f0f0f0fu);
}

inline uint32_t DesLoad32(const uint8_t *p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

inline void DesStore32(uint8_t *p, uint32_t v) {
  p[0] = uint8_t(v >> 24);
  p[1] = uint8_t(v >> 16);
  p[2] = uint8_t(v >> 8);
  p[3] = uint8_t(v);
}

// One block under an 8-byte key; in and out may be the same 8 bytes.
void DESEncipherBlock(const uint8_t *in, const uint8_t *key, uint8_t *out);
void DESDecipherBlock(const uint8_t *in, const uint8_t *key, uint8_t *out);

// ECB over length bytes, the last partial block completed with 0x80 and
// zeros. The result goes to work, which must hold the padded length and may
// be the input buffer or overlap it in any way. outLength receives the
// padded length, or 0 when length <= 0 (nothing is written then).
void SingleDESEncipher(const uint8_t *input, const uint8_t *key, uint8_t *work, int length, int *outLength);
void SingleDESDecipher(const uint8_t *input, const uint8_t *key, uint8_t *work, int length, int *outLength);
// Two-key triple DES, key = K1 || K2: E(K1, D(K2, E(K1, x))) and its inverse.
void TripleDESEncipher(const uint8_t *input, const uint8_t *key, uint8_t *work, int length, int *outLength);
void TripleDESDecipher(const uint8_t *input, const uint8_t *key, uint8_t *work, int length, int *outLength);

// Any of the four above.
using EcbOperation = void (*)(const uint8_t *input, const uint8_t *key, uint8_t *work, int length, int *outLength);

#endif
