// SPDX-License-Identifier: BSD-3-Clause
// CBC-MAC with padding method 2, and the SingleMAC / TripleMAC exports.
#include "crypto/mac.h"

#include "api/talven_export.h"
#include "crypto/des.h"

namespace {

// The chaining is kept in the IP-image of the chaining value: IP is linear,
// so IP(B xor H) = IP(B) xor IP(H), and the rounds' output is already the
// IP-image of the next H. Each block then costs IP on the data only, and
// IP^-1 runs once at the end.
// l and r stay locals until the end: written through the references, they
// would go to memory on every round, because the data bytes might alias them.
void ChainIp(const DesKeySchedule &ks, const uint8_t *iv, int length, const uint8_t *data, uint32_t &outL,
             uint32_t &outR) {
  uint32_t l = DesLoad32(iv), r = DesLoad32(iv + 4);
  DesInitialPermutation(l, r);
  const size_t n = size_t(length), full = n / 8, rem = n % 8;
  uint8_t last[8] = {0};
  if (rem) std::memcpy(last, data + 8 * full, rem);
  last[rem] = 0x80;
  // IP of block i + 1 is taken before the rounds of block i, so that it is
  // ready, not waiting its turn, when the chain reaches it.
  auto permuted = [&](size_t i, uint32_t &bl, uint32_t &br) {
    const uint8_t *block = i < full ? data + 8 * i : last;
    bl = DesLoad32(block);
    br = DesLoad32(block + 4);
    DesInitialPermutation(bl, br);
  };
  uint32_t bl, br;
  permuted(0, bl, br);
  for (size_t i = 0; i < full; ++i) {
    l ^= bl;
    r ^= br;
    permuted(i + 1, bl, br);
    DesRounds<false>(ks, l, r);
  }
  l ^= bl;
  r ^= br;
  DesRounds<false>(ks, l, r);
  outL = l;
  outR = r;
}

bool MacArgumentsValid(const uint8_t *key, const uint8_t *iv, int length, const uint8_t *data, const uint8_t *mac) {
  return key && iv && mac && length >= 0 && length <= kMacMaxLength && (data || length == 0);
}

}  // namespace

void CBCMAC(const uint8_t *key, const uint8_t *iv, int length, const uint8_t *data, uint8_t *result) {
  DesKeySchedule ks;
  DesExpandKey(key, &ks);
  uint32_t l, r;
  ChainIp(ks, iv, length, data, l, r);
  DesFinalPermutation(l, r);
  DesStore32(result, l);
  DesStore32(result + 4, r);
}

TALVEN_EXPORT int TALVEN_CALL SingleMAC(const unsigned char *key, const unsigned char *iv, int length,
                                        const unsigned char *data, unsigned char *mac) {
  if (!MacArgumentsValid(key, iv, length, data, mac)) return kMacTooLong;
  uint8_t h[8];
  CBCMAC(key, iv, length, data, h);
  std::memcpy(mac, h, 4);
  return 0;
}

// Retail MAC: the chain under K1 alone, then D(K2) and E(K1) on the last
// value, all without leaving the IP-image.
TALVEN_EXPORT int TALVEN_CALL TripleMAC(const unsigned char *key, const unsigned char *iv, int length,
                                        const unsigned char *data, unsigned char *mac) {
  if (!MacArgumentsValid(key, iv, length, data, mac)) return kMacTooLong;
  DesKeySchedule k1, k2;
  DesExpandKey(key, &k1);
  DesExpandKey(key + 8, &k2);
  uint32_t l, r;
  ChainIp(k1, iv, length, data, l, r);
  DesRounds<true>(k2, l, r);
  DesRounds<false>(k1, l, r);
  DesFinalPermutation(l, r);
  DesStore32(mac, l);
  return 0;
}
