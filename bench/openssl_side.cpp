// SPDX-License-Identifier: BSD-3-Clause
#include "bench/openssl_side.h"

#define OPENSSL_SUPPRESS_DEPRECATED  // DES_* is the direct route to single DES
#include <openssl/crypto.h>
#include <openssl/des.h>
#include <openssl/evp.h>

#include <cstring>

namespace openssl_side {

namespace {

void SetKey(const uint8_t *key8, DES_key_schedule *ks)
{
    DES_cblock k;
    std::memcpy(k, key8, 8);
    DES_set_key_unchecked(&k, ks);
}

// A CBC-MAC over the data padded with 0x80 and zeros (ISO/IEC 9797-1
// padding method 2): the padded copy is part of the work, as in the export.
void CbcMac(DES_key_schedule *ks, const uint8_t *iv, const uint8_t *data, size_t n, DES_cblock *out)
{
    uint8_t padded[1032];
    std::memcpy(padded, data, n);
    padded[n] = 0x80;
    size_t total = (n / 8 + 1) * 8;
    std::memset(padded + n + 1, 0, total - n - 1);
    DES_cblock v;
    std::memcpy(v, iv, 8);
    DES_cbc_cksum(padded, out, long(total), ks, &v);
}

}  // namespace

void DesEcbEncipher(const uint8_t *key8, const uint8_t *in, size_t n, uint8_t *out)
{
    DES_key_schedule ks;
    SetKey(key8, &ks);
    for (size_t i = 0; i < n; i += 8)
        DES_ecb_encrypt(reinterpret_cast<const_DES_cblock *>(const_cast<uint8_t *>(in + i)),
                        reinterpret_cast<DES_cblock *>(out + i), &ks, DES_ENCRYPT);
}

void TripleDesEcbEncipher(const uint8_t *key16, const uint8_t *in, size_t n, uint8_t *out)
{
    DES_key_schedule k1, k2;
    SetKey(key16, &k1);
    SetKey(key16 + 8, &k2);
    for (size_t i = 0; i < n; i += 8)
        DES_ecb3_encrypt(reinterpret_cast<const_DES_cblock *>(const_cast<uint8_t *>(in + i)),
                         reinterpret_cast<DES_cblock *>(out + i), &k1, &k2, &k1, DES_ENCRYPT);
}

void SingleMac(const uint8_t *key8, const uint8_t *iv, const uint8_t *data, size_t n, uint8_t *mac4)
{
    DES_key_schedule ks;
    SetKey(key8, &ks);
    DES_cblock h;
    CbcMac(&ks, iv, data, n, &h);
    std::memcpy(mac4, h, 4);
}

void RetailMac(const uint8_t *key16, const uint8_t *iv, const uint8_t *data, size_t n, uint8_t *mac4)
{
    DES_key_schedule k1, k2;
    SetKey(key16, &k1);
    SetKey(key16 + 8, &k2);
    DES_cblock h, t;
    CbcMac(&k1, iv, data, n, &h);
    DES_ecb_encrypt(&h, &t, &k2, DES_DECRYPT);
    DES_ecb_encrypt(&t, &h, &k1, DES_ENCRYPT);
    std::memcpy(mac4, h, 4);
}

// EVP with the digest fetched once and one context reused: OpenSSL's
// fastest route through EVP.
void Sha1(const uint8_t *data, size_t n, uint8_t *digest20)
{
    static EVP_MD *md = EVP_MD_fetch(nullptr, "SHA1", nullptr);
    static EVP_MD_CTX *ctx = EVP_MD_CTX_new();
    unsigned len = 0;
    EVP_DigestInit_ex2(ctx, md, nullptr);
    EVP_DigestUpdate(ctx, data, n);
    EVP_DigestFinal_ex(ctx, digest20, &len);
}

void BufToHex(const uint8_t *in, size_t n, char *out)
{
    size_t len = 0;
    OPENSSL_buf2hexstr_ex(out, 2 * n + 1, &len, in, long(n), '\0');
}

void HexToBuf(const char *text, uint8_t *out, size_t outSize)
{
    size_t len = 0;
    OPENSSL_hexstr2buf_ex(out, outSize, &len, text, '\0');
}

}  // namespace openssl_side
