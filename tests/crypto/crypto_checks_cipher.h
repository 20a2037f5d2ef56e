// SPDX-License-Identifier: BSD-3-Clause
// Shared checks of DES, triple DES, the MACs and SHA-1: published vectors
// and properties.
#ifndef TALVEN_TESTS_CRYPTO_CHECKS_CIPHER_H
#define TALVEN_TESTS_CRYPTO_CHECKS_CIPHER_H

#include "tests/crypto/crypto_checks_base.h"
#include "tests/crypto/crypto_vectors.h"

namespace crypto_checks {

inline void DesKnownAnswers(const CryptoApi &api, Checker &c)
{
    for (const DesVector &v : kDesVectors) {
        Bytes key = FromHex(v.key), plain = FromHex(v.plain), cipher = FromHex(v.cipher);
        c.Equal(ToHex(RunDes(c, api.SingleDES, 1, key, plain, 8)), v.cipher, v.source);
        c.Equal(ToHex(RunDes(c, api.SingleDES, 2, key, cipher, 8)), v.plain, v.source);
        // Keying option 3 of SP 800-20 (all keys equal) is two-key triple DES
        // with K2 = K1.
        Bytes key2 = key;
        key2.insert(key2.end(), key.begin(), key.end());
        c.Equal(ToHex(RunDes(c, api.TripleDES, 1, key2, plain, 8)), v.cipher, v.source);
        c.Equal(ToHex(RunDes(c, api.TripleDES, 2, key2, cipher, 8)), v.plain, v.source);
    }
}

inline std::string Repeat(const Sha1Vector &v)
{
    std::string m;
    for (unsigned i = 0; i < v.repeat; ++i)
        m += v.message;
    return m;
}

inline void Sha1KnownAnswers(const CryptoApi &api, Checker &c)
{
    for (const Sha1Vector &v : kSha1Vectors) {
        std::string m = Repeat(v);
        uint8_t digest[20];
        c.EqualInt(api.SHA1(reinterpret_cast<const uint8_t *>(m.data()), unsigned(m.size()), digest), 0, v.source);
        c.Equal(ToHex(digest, 20), v.digest, v.source);
        // The text variant on the message's hexadecimal text, in lower case.
        std::string text = ToHex(reinterpret_cast<const uint8_t *>(m.data()), m.size());
        for (char &ch : text)
            ch = char(ch >= 'A' && ch <= 'F' ? ch - 'A' + 'a' : ch);
        char digestText[41];
        c.EqualInt(api.SHA1VB(&text[0], unsigned(text.size()), digestText), 1, v.source);
        c.Equal(digestText, v.digest, v.source);
    }
}

inline void MacKnownAnswers(const CryptoApi &api, Checker &c)
{
    for (const MacVector &v : kMacVectors) {
        Bytes key = FromHex(v.key), iv = FromHex(v.iv), data = FromHex(v.data);
        uint8_t mac[8];
        std::memset(mac, 0xA5, sizeof mac);
        c.EqualInt(api.SingleMAC(key.data(), iv.data(), int(data.size()), data.data(), mac), 0, v.source);
        c.Equal(ToHex(mac, 8), std::string(v.mac) + "A5A5A5A5", v.source);
        Bytes key2 = key;
        key2.insert(key2.end(), key.begin(), key.end());
        c.EqualInt(api.TripleMAC(key2.data(), iv.data(), int(data.size()), data.data(), mac), 0, v.source);
        c.Equal(ToHex(mac, 4), v.mac, v.source);
        char macText[16];
        std::string dataText = ToHex(data);
        c.EqualInt(api.SingleMACVB(v.key, v.iv, 0, dataText.c_str(), macText), 0x9000, v.source);
        c.Equal(macText, v.mac, v.source);
    }
}

// ECB properties on lengths 0..70 and random keys: padding, round trip,
// triple DES with K2 = K1 and as its EDE composition, in place, parity
// bits, the mode byte.
inline void DesProperties(const CryptoApi &api, Checker &c)
{
    Rng rng{0x2545F491u};
    for (size_t n = 0; n <= 70; ++n) {
        char what[64];
        snprintf(what, sizeof what, "ECB length %lu", (unsigned long)n);
        Bytes key = rng.Fill(8), key3 = rng.Fill(16), in = rng.Fill(n);
        const size_t padded = Padded(n);
        Bytes padIn = in;
        if (n % 8) {
            padIn.push_back(0x80);
            padIn.resize(padded, 0);
        }
        Bytes enc = RunDes(c, api.SingleDES, 1, key, in, padded);
        Bytes single(padded);
        for (size_t b = 0; b < padded; b += 8) {
            Bytes e = Block(api, 1, key.data(), &padIn[b]);
            std::memcpy(&single[b], e.data(), 8);
        }
        c.Equal(ToHex(enc), ToHex(single), what);  // blocks on their own
        c.Equal(ToHex(RunDes(c, api.SingleDES, 2, key, enc, padded)), ToHex(padIn), what);
        c.Equal(ToHex(RunDes(c, api.SingleDES, 0x101, key, in, padded)), ToHex(enc), what);
        Bytes parity = key;
        for (auto &x : parity)
            x ^= 1;
        c.Equal(ToHex(RunDes(c, api.SingleDES, 1, parity, in, padded)), ToHex(enc), what);
        Bytes kk = key;
        kk.insert(kk.end(), key.begin(), key.end());
        c.Equal(ToHex(RunDes(c, api.TripleDES, 1, kk, in, padded)), ToHex(enc), what);
        c.Equal(ToHex(RunDes(c, api.TripleDES, 2, kk, in, padded)), ToHex(RunDes(c, api.SingleDES, 2, key, in, padded)),
                what);

        Bytes tenc = RunDes(c, api.TripleDES, 1, key3, in, padded), ede(padded), ded(padded);
        for (size_t b = 0; b < padded; b += 8) {
            Bytes x = Block(api, 1, &key3[0], &padIn[b]);
            x = Block(api, 2, &key3[8], x.data());
            x = Block(api, 1, &key3[0], x.data());
            std::memcpy(&ede[b], x.data(), 8);
            Bytes y = Block(api, 2, &key3[0], &padIn[b]);
            y = Block(api, 1, &key3[8], y.data());
            y = Block(api, 2, &key3[0], y.data());
            std::memcpy(&ded[b], y.data(), 8);
        }
        c.Equal(ToHex(tenc), ToHex(ede), what);
        c.Equal(ToHex(RunDes(c, api.TripleDES, 2, key3, in, padded)), ToHex(ded), what);
        c.Equal(ToHex(RunDes(c, api.TripleDES, 0x202, key3, tenc, padded)), ToHex(padIn), what);

        // In place: the buffer holds the input and receives the padded output.
        Bytes buf = in;
        buf.resize(padded + 8, 0x5A);
        api.TripleDES(1, key3.data(), int(n), buf.data(), buf.data());
        c.Equal(ToHex(buf.data(), padded), ToHex(tenc), what);
        // Output overlapping the input three bytes further on.
        Bytes shifted(padded + 16, 0);
        if (n)
            std::memcpy(&shifted[0], in.data(), n);
        api.SingleDES(1, key.data(), int(n), shifted.data(), shifted.data() + 3);
        c.Equal(ToHex(shifted.data() + 3, padded), ToHex(enc), what);
    }
    // Modes other than 1 and 2, and lengths of 0 or less, write nothing.
    Bytes key = rng.Fill(16), in = rng.Fill(16);
    const int modes[] = {0, 3, 0x100, 0xFF};
    for (int mode : modes) {
        RunDes(c, api.SingleDES, mode, key, in, 0);
        RunDes(c, api.TripleDES, mode, key, in, 0);
    }
    Bytes out(16, 0xA5);
    c.EqualInt(api.SingleDES(1, key.data(), -8, in.data(), out.data()), 0x9000, "negative length");
    c.EqualInt(api.TripleDES(2, key.data(), 0, in.data(), out.data()), 0x9000, "zero length");
    c.Equal(ToHex(out), ToHex(Bytes(16, 0xA5)), "untouched");
}

// H of the chaining with the single-DES export, from the interface's steps.
inline Bytes ChainWithDes(const CryptoApi &api, const uint8_t *key, const Bytes &iv, const Bytes &data)
{
    Bytes padded = data;
    padded.push_back(0x80);
    while (padded.size() % 8)
        padded.push_back(0);
    Bytes h = iv;
    for (size_t b = 0; b < padded.size(); b += 8) {
        for (int i = 0; i < 8; ++i)
            h[i] ^= padded[b + i];
        h = Block(api, 1, key, h.data());
    }
    return h;
}

inline void MacProperties(const CryptoApi &api, Checker &c)
{
    Rng rng{0x9E3779B9u};
    const size_t lengths[] = {0, 1, 7, 8, 9, 15, 16, 17, 63, 64, 255, 1023, 1024};
    for (size_t n : lengths) {
        char what[64];
        snprintf(what, sizeof what, "MAC length %lu", (unsigned long)n);
        Bytes key = rng.Fill(16), iv = rng.Fill(8), data = rng.Fill(n);
        Bytes h = ChainWithDes(api, key.data(), iv, data);
        uint8_t mac[8];
        std::memset(mac, 0xA5, sizeof mac);
        c.EqualInt(api.SingleMAC(key.data(), iv.data(), int(n), data.data(), mac), 0, what);
        c.Equal(ToHex(mac, 8), ToHex(h.data(), 4) + "A5A5A5A5", what);
        Bytes retail = Block(api, 2, &key[8], h.data());
        retail = Block(api, 1, &key[0], retail.data());
        c.EqualInt(api.TripleMAC(key.data(), iv.data(), int(n), data.data(), mac), 0, what);
        c.Equal(ToHex(mac, 8), ToHex(retail.data(), 4) + "A5A5A5A5", what);
        Bytes kk(key.begin(), key.begin() + 8);
        kk.insert(kk.end(), key.begin(), key.begin() + 8);
        c.EqualInt(api.TripleMAC(kk.data(), iv.data(), int(n), data.data(), mac), 0, what);
        c.Equal(ToHex(mac, 4), ToHex(h.data(), 4), what);
        // The text variants on the same bytes.
        char macText[16];
        std::string keyText = ToHex(key), ivText = ToHex(iv), dataText = ToHex(data);
        c.EqualInt(api.TripleMACVB(keyText.c_str(), ivText.c_str(), 0, dataText.c_str(), macText), 0x9000, what);
        c.Equal(macText, ToHex(retail.data(), 4), what);
        c.EqualInt(api.SingleMACVB(keyText.substr(0, 16).c_str(), ivText.c_str(), 0, dataText.c_str(), macText), 0x9000,
                   what);
        c.Equal(macText, ToHex(h.data(), 4), what);
    }
    // Too long or negative: 0x6700, the MAC area untouched.
    Bytes key = rng.Fill(16), iv = rng.Fill(8), data = rng.Fill(1025);
    const int bad[] = {1025, 4096, -1, -1024};
    for (int n : bad) {
        uint8_t mac[4] = {0xA5, 0xA5, 0xA5, 0xA5};
        c.EqualInt(api.SingleMAC(key.data(), iv.data(), n, data.data(), mac), 0x6700, "SingleMAC refused length");
        c.EqualInt(api.TripleMAC(key.data(), iv.data(), n, data.data(), mac), 0x6700, "TripleMAC refused length");
        c.Equal(ToHex(mac, 4), "A5A5A5A5", "refused MAC untouched");
    }
    // A zero byte inside the data is data: changing what follows it in the
    // block changes the MAC.
    Bytes z = FromHex("11 00 22 33"), z2 = FromHex("11 00 22 34");
    uint8_t m1[4], m2[4];
    api.SingleMAC(key.data(), iv.data(), 4, z.data(), m1);
    api.SingleMAC(key.data(), iv.data(), 4, z2.data(), m2);
    if (std::memcmp(m1, m2, 4) == 0)
        c.Fail("bytes after a zero byte do not enter the MAC");
}

// The SHA1 export's null rules.
inline void Sha1NullRules(const CryptoApi &api, Checker &c)
{
    uint8_t digest[20];
    c.EqualInt(api.SHA1(reinterpret_cast<const uint8_t *>("abc"), 3, nullptr), 1, "null digest");
    c.EqualInt(api.SHA1(nullptr, 100, digest), 0, "null data");
    c.Equal(ToHex(digest, 20), kSha1Vectors[0].digest, "null data digest");
    c.EqualInt(api.SHA1(reinterpret_cast<const uint8_t *>(""), 0, digest), 0, "length 0");
    c.Equal(ToHex(digest, 20), kSha1Vectors[0].digest, "length 0 digest");
}

}  // namespace crypto_checks

#endif
