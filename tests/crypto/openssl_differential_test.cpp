// SPDX-License-Identifier: BSD-3-Clause
// Our exports against OpenSSL on random inputs, and the published vectors
// cross-checked against OpenSSL.
#include <gtest/gtest.h>

#include <random>

#include "tests/crypto/crypto_checks.h"
#include "tests/crypto/openssl_ref.h"

namespace {

using crypto_checks::Bytes;
using crypto_checks::FromHex;
using crypto_checks::ToHex;

struct Fixture : ::testing::Test {
    std::mt19937 rng{20240601u};
    Bytes Random(size_t n)
    {
        Bytes b(n);
        for (auto &x : b)
            x = uint8_t(rng());
        return b;
    }
    static Bytes Pad(Bytes b)
    {  // 0x80 and zeros up to a multiple of 8, if not one already
        if (b.size() % 8) {
            b.push_back(0x80);
            while (b.size() % 8)
                b.push_back(0);
        }
        return b;
    }
    static Bytes MacPad(Bytes b)
    {  // padding method 2: always at least one byte
        b.push_back(0x80);
        while (b.size() % 8)
            b.push_back(0);
        return b;
    }
};

// The name SHA1 binds to our export, not to OpenSSL's one-shot SHA1: ours
// returns 0 and, for a null digest, 1; OpenSSL's returns a pointer.
TEST(OpenSslSymbols, ExportSha1IsOurs)
{
    uint8_t digest[20];
    EXPECT_EQ(SHA1(reinterpret_cast<const uint8_t *>("abc"), 3, digest), 0);
    EXPECT_EQ(SHA1(reinterpret_cast<const uint8_t *>("abc"), 3, nullptr), 1);
    EXPECT_EQ(ToHex(digest, 20), ToHex(openssl_ref::Sha1(reinterpret_cast<const uint8_t *>("abc"), 3)));
}

TEST(OpenSslCrossCheck, DesVectors)
{
    for (const DesVector &v : kDesVectors) {
        Bytes key = FromHex(v.key);
        EXPECT_EQ(ToHex(openssl_ref::DesEcb(true, key.data(), FromHex(v.plain))), v.cipher) << v.source;
    }
}

TEST(OpenSslCrossCheck, Sha1Vectors)
{
    for (const Sha1Vector &v : kSha1Vectors) {
        std::string m = crypto_checks::Repeat(v);
        EXPECT_EQ(ToHex(openssl_ref::Sha1(reinterpret_cast<const uint8_t *>(m.data()), m.size())), v.digest)
            << v.source;
    }
}

TEST(OpenSslCrossCheck, MacVectors)
{
    for (const MacVector &v : kMacVectors) {
        Bytes key = FromHex(v.key), iv = FromHex(v.iv);
        Bytes chain = openssl_ref::DesCbc(key.data(), iv.data(), Fixture::MacPad(FromHex(v.data)));
        EXPECT_EQ(ToHex(&chain[chain.size() - 8], 4), v.mac) << v.source;
    }
}

TEST_F(Fixture, EcbRandomLengthsBothDirections)
{
    for (int trial = 0; trial < 600; ++trial) {
        const size_t n = trial <= 64 ? size_t(trial) : rng() % 1025;
        Bytes key = Random(16), in = Random(n), padded = Pad(in);
        const int enc = 1, dec = 2;
        for (int mode : {enc, dec}) {
            Bytes out(padded.size() + 8, 0xEE);
            SingleDES(mode, key.data(), int(n), in.data(), out.data());
            Bytes want = openssl_ref::DesEcb(mode == enc, key.data(), padded);
            EXPECT_EQ(ToHex(out.data(), padded.size()), ToHex(want)) << "single, length " << n << " mode " << mode;
            TripleDES(mode, key.data(), int(n), in.data(), out.data());
            want = openssl_ref::TripleDesEcb(mode == enc, key.data(), padded);
            EXPECT_EQ(ToHex(out.data(), padded.size()), ToHex(want)) << "triple, length " << n << " mode " << mode;
            EXPECT_EQ(out[padded.size()], 0xEE);
        }
    }
}

// No 512-byte limit: long inputs are processed whole, in place too.
TEST_F(Fixture, EcbLongInputs)
{
    for (size_t n : {513u, 1000u, 4099u, 65536u}) {
        Bytes key = Random(16), in = Random(n), padded = Pad(in);
        Bytes buf = in;
        buf.resize(padded.size() + 8, 0xEE);
        TripleDES(1, key.data(), int(n), buf.data(), buf.data());
        EXPECT_EQ(ToHex(buf.data(), padded.size()), ToHex(openssl_ref::TripleDesEcb(true, key.data(), padded)));
        EXPECT_EQ(buf[padded.size()], 0xEE);
    }
}

TEST_F(Fixture, MacsFromDesCbc)
{
    for (int trial = 0; trial < 400; ++trial) {
        const size_t n = trial <= 40 ? size_t(trial) : rng() % 1025;
        Bytes key = Random(16), iv = Random(8), data = Random(n);
        Bytes chain = openssl_ref::DesCbc(key.data(), iv.data(), MacPad(data));
        Bytes h(chain.end() - 8, chain.end());
        uint8_t mac[4];
        ASSERT_EQ(SingleMAC(key.data(), iv.data(), int(n), data.data(), mac), 0);
        EXPECT_EQ(ToHex(mac, 4), ToHex(h.data(), 4)) << "single, length " << n;
        // Retail MAC: D(K2) then E(K1) on the last chaining value.
        Bytes last = openssl_ref::DesEcb(false, key.data() + 8, h);
        last = openssl_ref::DesEcb(true, key.data(), last);
        ASSERT_EQ(TripleMAC(key.data(), iv.data(), int(n), data.data(), mac), 0);
        EXPECT_EQ(ToHex(mac, 4), ToHex(last.data(), 4)) << "retail, length " << n;
    }
}

// Every length up to three blocks (55, 56, 63, 64, 65 among them) and
// random lengths up to several MiB.
TEST_F(Fixture, Sha1Lengths)
{
    Bytes data = Random(6 << 20);
    std::vector<size_t> lengths;
    for (size_t n = 0; n <= 192; ++n)
        lengths.push_back(n);
    for (int i = 0; i < 12; ++i)
        lengths.push_back(rng() % data.size());
    lengths.push_back(data.size());
    for (size_t n : lengths) {
        uint8_t digest[20];
        ASSERT_EQ(SHA1(data.data(), unsigned(n), digest), 0);
        EXPECT_EQ(ToHex(digest, 20), ToHex(openssl_ref::Sha1(data.data(), n))) << "length " << n;
    }
}

// SHA1VB beyond 2048 characters hashes the whole message.
TEST_F(Fixture, Sha1TextLong)
{
    for (size_t n : {1024u, 1025u, 5000u, 100000u}) {
        Bytes msg = Random(n);
        std::string text = ToHex(msg);
        char digestText[41];
        EXPECT_EQ(SHA1VB(&text[0], unsigned(text.size()), digestText), 1);
        EXPECT_EQ(std::string(digestText), ToHex(openssl_ref::Sha1(msg.data(), n))) << "bytes " << n;
    }
}

}  // namespace
