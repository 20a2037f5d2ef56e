// SPDX-License-Identifier: BSD-3-Clause
// The OpenSSL side of each benchmark pair. OpenSSL stays in
// openssl_side.cpp, away from talven.h, whose SHA1 export shares its C name
// with OpenSSL's one-shot SHA1.
#ifndef TALVEN_BENCH_OPENSSL_SIDE_H
#define TALVEN_BENCH_OPENSSL_SIDE_H

#include <cstddef>
#include <cstdint>

namespace openssl_side {

// Each call does what the matching export does, key schedule included.
void DesEcbEncipher(const uint8_t *key8, const uint8_t *in, size_t n, uint8_t *out);         // n % 8 == 0
void TripleDesEcbEncipher(const uint8_t *key16, const uint8_t *in, size_t n, uint8_t *out);  // n % 8 == 0
void SingleMac(const uint8_t *key8, const uint8_t *iv, const uint8_t *data, size_t n, uint8_t *mac4);
void RetailMac(const uint8_t *key16, const uint8_t *iv, const uint8_t *data, size_t n, uint8_t *mac4);
void Sha1(const uint8_t *data, size_t n, uint8_t *digest20);
void BufToHex(const uint8_t *in, size_t n, char *out);  // out: 2n + 1
void HexToBuf(const char *text, uint8_t *out, size_t outSize);

}  // namespace openssl_side

#endif
