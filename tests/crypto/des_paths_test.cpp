// SPDX-License-Identifier: BSD-3-Clause
// The ways through an ECB job: the S-box circuits of the bit-sliced forms
// against the standard's tables, and every path this processor runs, forced,
// against OpenSSL and the published vectors.
#include <gtest/gtest.h>

#include <random>

#include "crypto/des_bitslice.h"
#include "crypto/des_sbox_circuits.h"
#include "crypto/des_standard.h"
#include "tests/crypto/crypto_checks.h"
#include "tests/crypto/openssl_ref.h"
#include "tests/native/sim_fixture.h"

namespace {

using crypto_checks::Bytes;
using crypto_checks::FromHex;
using crypto_checks::ToHex;

typedef void (*Circuit)(uint64_t, uint64_t, uint64_t, uint64_t, uint64_t, uint64_t, uint64_t &, uint64_t &, uint64_t &,
                        uint64_t &);

// Input by input, each bit as a whole word of zeros or ones: every lane must
// give the table's value.
TEST(DesSboxCircuits, EqualTheTablesOnAllInputs)
{
    const Circuit circuits[8] = {DesSbox1<uint64_t>, DesSbox2<uint64_t>, DesSbox3<uint64_t>, DesSbox4<uint64_t>,
                                 DesSbox5<uint64_t>, DesSbox6<uint64_t>, DesSbox7<uint64_t>, DesSbox8<uint64_t>};
    for (int box = 0; box < 8; ++box) {
        for (unsigned x = 0; x < 64; ++x) {
            uint64_t a[6], o[4] = {0, 0, 0, 0};
            for (int j = 0; j < 6; ++j)
                a[j] = 0 - uint64_t((x >> (5 - j)) & 1);
            circuits[box](a[0], a[1], a[2], a[3], a[4], a[5], o[0], o[1], o[2], o[3]);
            const unsigned want = des_standard::kS[box][((x >> 4) & 2) | (x & 1)][(x >> 1) & 15];
            for (int b = 0; b < 4; ++b)
                EXPECT_EQ(o[b], 0 - uint64_t((want >> (3 - b)) & 1))
                    << "S" << box + 1 << " input " << x << " bit " << b + 1;
        }
    }
}

class DesEachPath : public ::testing::TestWithParam<DesPath> {
protected:
    void SetUp() override
    {
        if (!DesForcePath(GetParam()))
            GTEST_SKIP() << "processor cannot run " << DesPathName(GetParam());
    }
    void TearDown() override { DesClearForcedPath(); }

    std::mt19937 rng{0xDE5u + unsigned(GetParam())};
    Bytes Random(size_t n)
    {
        Bytes b(n);
        for (auto &x : b)
            x = uint8_t(rng());
        return b;
    }
    static Bytes Pad(Bytes b)
    {
        if (b.size() % 8) {
            b.push_back(0x80);
            while (b.size() % 8)
                b.push_back(0);
        }
        return b;
    }
};

TEST_P(DesEachPath, Vectors)
{
    ASSERT_EQ(DesChoosePath(1), GetParam());
    for (const DesVector &v : kDesVectors) {
        Bytes key = FromHex(v.key), plain = FromHex(v.plain), out(8);
        SingleDES(1, key.data(), 8, plain.data(), out.data());
        EXPECT_EQ(ToHex(out), v.cipher) << v.source;
        SingleDES(2, key.data(), 8, out.data(), out.data());
        EXPECT_EQ(ToHex(out), v.plain) << v.source;
    }
}

// Every length up to 1024 bytes (partial passes of every form, odd sizes on
// both sides of the crossover), both directions, single and triple. Under
// valgrind every ninth length past the first 64.
TEST_P(DesEachPath, EveryLengthMatchesOpenSsl)
{
    const Bytes in = Random(1024);
    const size_t step = size_t(test::RepeatCount("TALVEN_DES_LENGTH_STEP", 1, 9));
    for (size_t n = 0; n <= 1024; n += n < 64 ? 1 : step) {
        const Bytes key = Random(16), padded = Pad(Bytes(in.begin(), in.begin() + n));
        for (bool enc : {true, false}) {
            Bytes out(padded.size() + 8, 0xEE);
            SingleDES(enc ? 1 : 2, key.data(), int(n), in.data(), out.data());
            ASSERT_EQ(ToHex(out.data(), padded.size()), ToHex(openssl_ref::DesEcb(enc, key.data(), padded)))
                << "single, length " << n << (enc ? " encipher" : " decipher");
            TripleDES(enc ? 1 : 2, key.data(), int(n), in.data(), out.data());
            ASSERT_EQ(ToHex(out.data(), padded.size()), ToHex(openssl_ref::TripleDesEcb(enc, key.data(), padded)))
                << "triple, length " << n << (enc ? " encipher" : " decipher");
            ASSERT_EQ(out[padded.size()], 0xEE) << "written past the output, length " << n;
        }
    }
}

// Several passes of the widest form, with the output on the input, just
// below it and just above it: no pass may overwrite input it has not read.
TEST_P(DesEachPath, OverlappingBuffersOverSeveralPasses)
{
    for (size_t n : {2047u, 4100u}) {
        const Bytes key = Random(16), in = Random(n), padded = Pad(in);
        const Bytes want = openssl_ref::TripleDesEcb(true, key.data(), padded);
        for (int shift : {0, -5, 3, 8}) {
            Bytes buf(padded.size() + 32, 0);
            uint8_t *src = buf.data() + 16, *dst = src + shift;
            std::copy(in.begin(), in.end(), src);
            TripleDES(1, key.data(), int(n), src, dst);
            EXPECT_EQ(ToHex(dst, padded.size()), ToHex(want)) << "length " << n << " shift " << shift;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, DesEachPath,
                         ::testing::Values(DesPath::kBlockwise, DesPath::kBitslice64, DesPath::kBitsliceSse2,
                                           DesPath::kBitsliceAvx2, DesPath::kBitsliceAvx512, DesPath::kBytesAvx512),
                         [](const ::testing::TestParamInfo<DesPath> &info) {
                             switch (info.param) {
                             case DesPath::kBlockwise: return "Blockwise";
                             case DesPath::kBitslice64: return "Bitslice64";
                             case DesPath::kBitsliceSse2: return "BitsliceSse2";
                             case DesPath::kBitsliceAvx2: return "BitsliceAvx2";
                             case DesPath::kBitsliceAvx512: return "BitsliceAvx512";
                             case DesPath::kBytesAvx512: return "BytesAvx512";
                             }
                             return "Unknown";
                         });

}  // namespace
