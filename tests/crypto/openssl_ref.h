// SPDX-License-Identifier: BSD-3-Clause
// Reference results from OpenSSL's libcrypto. OpenSSL stays inside
// openssl_ref.cpp: its one-shot SHA1 has the same C name as our export, so
// no test file includes both.
#ifndef TALVEN_TESTS_CRYPTO_OPENSSL_REF_H
#define TALVEN_TESTS_CRYPTO_OPENSSL_REF_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace openssl_ref {

typedef std::vector<uint8_t> Bytes;

// ECB without padding; in.size() must be a multiple of 8.
Bytes DesEcb(bool encipher, const uint8_t *key8, const Bytes &in);
// Two-key triple DES (DES-EDE) ECB without padding.
Bytes TripleDesEcb(bool encipher, const uint8_t *key16, const Bytes &in);
// DES-CBC encipherment without padding; in.size() a multiple of 8.
Bytes DesCbc(const uint8_t *key8, const uint8_t *iv8, const Bytes &in);
Bytes Sha1(const uint8_t *data, size_t length);

}  // namespace openssl_ref

#endif
