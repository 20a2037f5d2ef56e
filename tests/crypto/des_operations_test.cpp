// SPDX-License-Identifier: BSD-3-Clause
// The internal DES block and ECB operations.
#include <gtest/gtest.h>

#include "crypto/des.h"
#include "tests/crypto/crypto_checks.h"

namespace {

using crypto_checks::Bytes;
using crypto_checks::FromHex;
using crypto_checks::ToHex;

TEST(DesBlock, VectorsInPlace)
{
    for (const DesVector &v : kDesVectors) {
        Bytes key = FromHex(v.key), block = FromHex(v.plain);
        DESEncipherBlock(block.data(), key.data(), block.data());
        EXPECT_EQ(ToHex(block), v.cipher) << v.source;
        DESDecipherBlock(block.data(), key.data(), block.data());
        EXPECT_EQ(ToHex(block), v.plain) << v.source;
    }
}

struct LengthCase {
    int length, outLength;
};

// The output length for every kind of length; nothing written beyond it,
// and nothing at all for lengths of 0 or less.
TEST(DesEcb, OutputLengths)
{
    const LengthCase cases[] = {{-5, 0},  {0, 0},   {1, 8},     {7, 8},     {8, 8},      {9, 16},
                                {16, 16}, {17, 24}, {512, 512}, {513, 520}, {4096, 4096}};
    const EcbOperation ops[] = {SingleDESEncipher, SingleDESDecipher, TripleDESEncipher, TripleDESDecipher};
    const Bytes key = FromHex("0123456789ABCDEF FEDCBA9876543210"), in(4096, 0x42);
    for (EcbOperation op : ops) {
        for (const LengthCase &k : cases) {
            Bytes work(4200, 0xEE);
            int outLength = -1;
            op(in.data(), key.data(), work.data(), k.length, &outLength);
            EXPECT_EQ(outLength, k.outLength) << k.length;
            for (size_t i = size_t(k.outLength); i < work.size(); ++i)
                ASSERT_EQ(work[i], 0xEE) << k.length;
        }
    }
}

// Padding is the same in both directions and never removed.
TEST(DesEcb, DecipherPadsLikeEncipher)
{
    const Bytes key = FromHex("133457799BBCDFF1"), in = FromHex("0011223344");
    uint8_t work[8], block[8] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x80, 0x00, 0x00};
    int outLength = 0;
    SingleDESDecipher(in.data(), key.data(), work, 5, &outLength);
    EXPECT_EQ(outLength, 8);
    DESDecipherBlock(block, key.data(), block);
    EXPECT_EQ(ToHex(work, 8), ToHex(block, 8));
}

// Weak and semi-weak keys are used as they are (FIPS 74 lists them): a
// weak key makes encipherment its own inverse.
TEST(DesBlock, WeakKeysAccepted)
{
    const char *weak[] = {"0101010101010101", "FEFEFEFEFEFEFEFE", "E0E0E0E0F1F1F1F1", "1F1F1F1F0E0E0E0E"};
    for (const char *k : weak) {
        Bytes key = FromHex(k), block = FromHex("0123456789ABCDEF");
        DESEncipherBlock(block.data(), key.data(), block.data());
        EXPECT_NE(ToHex(block), "0123456789ABCDEF");
        DESEncipherBlock(block.data(), key.data(), block.data());
        EXPECT_EQ(ToHex(block), "0123456789ABCDEF") << k;
    }
}

}  // namespace
