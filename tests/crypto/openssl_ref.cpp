// SPDX-License-Identifier: BSD-3-Clause
#include "tests/crypto/openssl_ref.h"

#define OPENSSL_SUPPRESS_DEPRECATED  // DES_* stays the direct route to single DES
#include <openssl/des.h>
#include <openssl/evp.h>

#include <cstring>
#include <stdexcept>

namespace openssl_ref {

namespace {

void SetKey(const uint8_t *key8, DES_key_schedule *ks)
{
    DES_cblock k;
    std::memcpy(k, key8, 8);
    DES_set_key_unchecked(&k, ks);
}

Bytes EvpCipher(const EVP_CIPHER *cipher, bool encipher, const uint8_t *key, const Bytes &in)
{
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    Bytes out(in.size() + 16);
    int n = 0, m = 0;
    if (!ctx || EVP_CipherInit_ex(ctx, cipher, nullptr, key, nullptr, encipher ? 1 : 0) != 1 ||
        EVP_CIPHER_CTX_set_padding(ctx, 0) != 1 ||
        EVP_CipherUpdate(ctx, out.data(), &n, in.data(), int(in.size())) != 1 ||
        EVP_CipherFinal_ex(ctx, out.data() + n, &m) != 1) {
        EVP_CIPHER_CTX_free(ctx);
        throw std::runtime_error("OpenSSL cipher failed");
    }
    EVP_CIPHER_CTX_free(ctx);
    out.resize(size_t(n + m));
    return out;
}

}  // namespace

Bytes DesEcb(bool encipher, const uint8_t *key8, const Bytes &in)
{
    DES_key_schedule ks;
    SetKey(key8, &ks);
    Bytes out(in.size());
    for (size_t i = 0; i < in.size(); i += 8) {
        DES_cblock a, b;
        std::memcpy(a, &in[i], 8);
        DES_ecb_encrypt(&a, &b, &ks, encipher ? DES_ENCRYPT : DES_DECRYPT);
        std::memcpy(&out[i], b, 8);
    }
    return out;
}

Bytes TripleDesEcb(bool encipher, const uint8_t *key16, const Bytes &in)
{
    return EvpCipher(EVP_des_ede_ecb(), encipher, key16, in);
}

Bytes DesCbc(const uint8_t *key8, const uint8_t *iv8, const Bytes &in)
{
    DES_key_schedule ks;
    SetKey(key8, &ks);
    DES_cblock iv;
    std::memcpy(iv, iv8, 8);
    Bytes out(in.size());
    if (!in.empty())
        DES_ncbc_encrypt(in.data(), out.data(), long(in.size()), &ks, &iv, DES_ENCRYPT);
    return out;
}

Bytes Sha1(const uint8_t *data, size_t length)
{
    Bytes out(EVP_MAX_MD_SIZE);
    unsigned n = 0;
    if (EVP_Digest(data, length, out.data(), &n, EVP_sha1(), nullptr) != 1)
        throw std::runtime_error("EVP_Digest");
    out.resize(n);
    return out;
}

}  // namespace openssl_ref
