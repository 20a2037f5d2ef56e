// SPDX-License-Identifier: BSD-3-Clause
// Portable SHA-1 compression (FIPS 180-1): 80 steps fully unrolled, the
// message schedule kept in a 16-word ring, words loaded big-endian.
#include "crypto/sha1.h"

namespace {

inline uint32_t Rotl(uint32_t x, unsigned n) { return (x << n) | (x >> (32 - n)); }

inline uint32_t LoadBigEndian(const uint8_t *p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

// The four step functions with their additive constants.
#define SHA1_F0(b, c, d) ((((c) ^ (d)) & (b)) ^ (d))
#define SHA1_F1(b, c, d) ((b) ^ (c) ^ (d))
#define SHA1_F2(b, c, d) (((b) & (c)) | (((b) | (c)) & (d)))
#define SHA1_F3(b, c, d) ((b) ^ (c) ^ (d))
#define SHA1_K0 kSha1K[0]
#define SHA1_K1 kSha1K[1]
#define SHA1_K2 kSha1K[2]
#define SHA1_K3 kSha1K[3]

// W[t] for t >= 16, computed in place in the ring.
#define SHA1_W(t) (w[(t)&15] = Rotl(w[((t) + 13) & 15] ^ w[((t) + 8) & 15] ^ w[((t) + 2) & 15] ^ w[(t)&15], 1))

// One step; the roles of a..e rotate from step to step instead of the
// values, so no register moves are needed.
#define SHA1_STEP(F, K, a, b, c, d, e, wt)               \
  do {                                                   \
    (e) += Rotl((a), 5) + F((b), (c), (d)) + (K) + (wt); \
    (b) = Rotl((b), 30);                                 \
  } while (0)

#define SHA1_FIVE(F, K, t, W)                 \
  SHA1_STEP(F, K, a, b, c, d, e, W((t) + 0)); \
  SHA1_STEP(F, K, e, a, b, c, d, W((t) + 1)); \
  SHA1_STEP(F, K, d, e, a, b, c, W((t) + 2)); \
  SHA1_STEP(F, K, c, d, e, a, b, W((t) + 3)); \
  SHA1_STEP(F, K, b, c, d, e, a, W((t) + 4))

#define SHA1_WLOAD(t) (w[t])

}  // namespace

void Sha1CompressPortable(uint32_t state[5], const uint8_t *blocks, size_t count) {
  uint32_t a0 = state[0], b0 = state[1], c0 = state[2], d0 = state[3], e0 = state[4];
  for (; count > 0; --count, blocks += 64) {
    uint32_t w[16];
    for (int i = 0; i < 16; ++i) w[i] = LoadBigEndian(blocks + 4 * i);
    uint32_t a = a0, b = b0, c = c0, d = d0, e = e0;
    SHA1_FIVE(SHA1_F0, SHA1_K0, 0, SHA1_WLOAD);
    SHA1_FIVE(SHA1_F0, SHA1_K0, 5, SHA1_WLOAD);
    SHA1_FIVE(SHA1_F0, SHA1_K0, 10, SHA1_WLOAD);
    SHA1_STEP(SHA1_F0, SHA1_K0, a, b, c, d, e, w[15]);
    SHA1_STEP(SHA1_F0, SHA1_K0, e, a, b, c, d, SHA1_W(16));
    SHA1_STEP(SHA1_F0, SHA1_K0, d, e, a, b, c, SHA1_W(17));
    SHA1_STEP(SHA1_F0, SHA1_K0, c, d, e, a, b, SHA1_W(18));
    SHA1_STEP(SHA1_F0, SHA1_K0, b, c, d, e, a, SHA1_W(19));
    SHA1_FIVE(SHA1_F1, SHA1_K1, 20, SHA1_W);
    SHA1_FIVE(SHA1_F1, SHA1_K1, 25, SHA1_W);
    SHA1_FIVE(SHA1_F1, SHA1_K1, 30, SHA1_W);
    SHA1_FIVE(SHA1_F1, SHA1_K1, 35, SHA1_W);
    SHA1_FIVE(SHA1_F2, SHA1_K2, 40, SHA1_W);
    SHA1_FIVE(SHA1_F2, SHA1_K2, 45, SHA1_W);
    SHA1_FIVE(SHA1_F2, SHA1_K2, 50, SHA1_W);
    SHA1_FIVE(SHA1_F2, SHA1_K2, 55, SHA1_W);
    SHA1_FIVE(SHA1_F3, SHA1_K3, 60, SHA1_W);
    SHA1_FIVE(SHA1_F3, SHA1_K3, 65, SHA1_W);
    SHA1_FIVE(SHA1_F3, SHA1_K3, 70, SHA1_W);
    SHA1_FIVE(SHA1_F3, SHA1_K3, 75, SHA1_W);
    a0 += a;
    b0 += b;
    c0 += c;
    d0 += d;
    e0 += e;
  }
  state[0] = a0;
  state[1] = b0;
  state[2] = c0;
  state[3] = d0;
  state[4] = e0;
}
