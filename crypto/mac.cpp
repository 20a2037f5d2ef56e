// SPDX-License-Identifier: BSD-3-Clause
// CBC-MAC with padding method 2, and the SingleMAC / TripleMAC exports.
#include "crypto/mac.h"

#include "api/talven_export.h"
#include "crypto/des.h"
#include "crypto/des_block_core.h"
#include "crypto/secure_wipe.h"

namespace {

bool MacArgumentsValid(const uint8_t *key, const uint8_t *iv, int length, const uint8_t *data, const uint8_t *mac) {
  return key && iv && mac && length >= 0 && length <= kMacMaxLength && (data || length == 0);
}

}  // namespace

void CBCMAC(const uint8_t *key, const uint8_t *iv, int length, const uint8_t *data, uint8_t *result) {
  DesBlockOpsInUse().mac(key, false, iv, length, data, result);
}

TALVEN_EXPORT int TALVEN_CALL SingleMAC(const unsigned char *key, const unsigned char *iv, int length,
                                        const unsigned char *data, unsigned char *mac) {
  if (!MacArgumentsValid(key, iv, length, data, mac)) return kMacTooLong;
  uint8_t h[8];
  CBCMAC(key, iv, length, data, h);
  std::memcpy(mac, h, 4);
  SecureWipe(h, sizeof h);
  return 0;
}

// Retail MAC: the chain under K1 alone, then D(K2) and E(K1) on the last
// value, all without leaving the IP-image.
TALVEN_EXPORT int TALVEN_CALL TripleMAC(const unsigned char *key, const unsigned char *iv, int length,
                                        const unsigned char *data, unsigned char *mac) {
  if (!MacArgumentsValid(key, iv, length, data, mac)) return kMacTooLong;
  uint8_t h[8];
  DesBlockOpsInUse().mac(key, true, iv, length, data, h);
  std::memcpy(mac, h, 4);
  SecureWipe(h, sizeof h);
  return 0;
}
