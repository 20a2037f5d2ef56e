// SPDX-License-Identifier: BSD-3-Clause
// The internal text readers and helpers of the crypto text entry points.
#include <gtest/gtest.h>

#include <string>

#include "crypto/hex_codec.h"
#include "crypto/hex_text.h"
#include "tests/crypto/crypto_checks.h"

namespace {

using crypto_checks::ToHex;

struct PairsCase {
    const char *text;
    int result;
    const char *stored;  // bytes stored in out, hex
};

TEST(ParseHexPairs, Rules)
{
    const PairsCase cases[] = {
        {"", 0, ""},
        {"A", 0, ""},
        {"0a1B", 2, "0A1B"},
        {"G5", 1, "05"},
        {"5G", 1, "60"},
        {"FG", 1, "00"},
        {"  ", 0, ""},
        {"12 4G34", 3, "120403"},  // " 4" and "G3" count 16 for their non-digit
        {"1234GG56", 0, "1234"},   // refused: 0, earlier bytes stay
        {"123", 1, "12"},
    };
    for (const PairsCase &k : cases) {
        uint8_t out[300];
        std::memset(out, 0xEE, sizeof out);
        EXPECT_EQ(ParseHexPairs(k.text, out), k.result) << k.text;
        std::string stored = k.stored;
        EXPECT_EQ(ToHex(out, stored.size() / 2), stored) << k.text;
        EXPECT_EQ(out[stored.size() / 2], 0xEE) << k.text;
    }
}

TEST(ParseHexPairs, CountsAtMost512Characters)
{
    for (size_t n : {510u, 511u, 512u, 513u, 514u, 2000u}) {
        std::string text(n, 'A');
        uint8_t out[300];
        std::memset(out, 0xEE, sizeof out);
        const size_t pairs = std::min<size_t>(n, 513) / 2;
        EXPECT_EQ(ParseHexPairs(text.c_str(), out), int(pairs)) << n;
        EXPECT_EQ(out[pairs], 0xEE) << n;
    }
}

TEST(HexUnitToByte, EveryCharacterClass)
{
    struct {
        const char *unit;
        uint8_t value;
    } cases[] = {{"00", 0x00},
                 {"9F", 0x9F},
                 {"af", 0xAF},
                 {"fA", 0xFA},
                 {"G1", 0x01},
                 {"1 ", 0x10},
                 {"zz", 0x00},
                 {"-7", 0x07},
                 {"\xB9"
                  "1",
                  0x01}};
    for (auto &k : cases)
        EXPECT_EQ(HexUnitToByte(k.unit), k.value) << k.unit;
}

TEST(PadLeft, Cases)
{
    struct {
        const char *text;
        size_t width;
        const char *pad, *want;
    } cases[] = {{"a", 2, "0", "0a"},
                 {"ab", 2, "0", "ab"},
                 {"abc", 2, "0", "abc"},
                 {"", 2, "0", "00"},
                 {"7", 4, "xy", "xyxyxy7"}};
    for (auto &k : cases) {
        char out[16];
        EXPECT_EQ(PadLeft(out, sizeof out, k.text, k.width, k.pad), std::strlen(k.want));
        EXPECT_STREQ(out, k.want);
    }
    char small[4];
    EXPECT_EQ(PadLeft(small, sizeof small, "1", 9, "0"), 3u);  // cut short, still terminated
    EXPECT_STREQ(small, "000");
}

TEST(CompactHexDigits, RewritesInPlace)
{
    char text[] = {'x', 'A', '\0', 'b', '\x90', '3', 'g', 'Z'};
    size_t d = 99;
    EXPECT_TRUE(CompactHexDigits(text, sizeof text, &d));
    EXPECT_EQ(d, 3u);
    EXPECT_EQ(std::string(text, sizeof text), std::string("Ab3\0\0\0\0\0", 8));
    EXPECT_EQ(HexDigitValue('f'), 15);
    EXPECT_EQ(HexDigitValue('g'), -1);
}

// A null output: nothing is written and the text is not compacted. (A null
// input with an output is among the shared codec cases.)
TEST(CHexToBin, NullOutput)
{
    char text[] = "AB CD";
    EXPECT_EQ(CHexToBin(nullptr, text, 5), nullptr);
    EXPECT_STREQ(text, "AB CD");
    EXPECT_EQ(BinToCHex(nullptr, reinterpret_cast<const unsigned char *>(text), 4), nullptr);
}

// CHexToBin decodes into its own text buffer when asked to.
TEST(CHexToBin, OutputOverText)
{
    char text[] = "1 2 3 4 5";
    unsigned char *out = reinterpret_cast<unsigned char *>(text);
    CHexToBin(out, text, 9);
    EXPECT_EQ(ToHex(out, 4), "12340500");
}

// Text variants with null text arguments read them as empty texts and
// write nothing through a null output.
TEST(TextVariants, NullArguments)
{
    char out[64];
    EXPECT_EQ(SingleDESVB(1, nullptr, 0, "0011223344556677", out), 0x9000);
    uint8_t zero[8] = {0}, data[8] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77}, enc[8];
    SingleDES(1, zero, 8, data, enc);
    EXPECT_EQ(std::string(out), ToHex(enc, 8));
    EXPECT_EQ(SingleDESVB(1, "00", 0, nullptr, out), 0x9000);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(TripleDESVB(2, "00", 0, "0011", nullptr), 0x9000);
    EXPECT_EQ(SingleMACVB(nullptr, nullptr, 0, nullptr, out), 0x9000);
    uint8_t mac[4];
    SingleMAC(zero, zero, 0, nullptr, mac);
    EXPECT_EQ(std::string(out), ToHex(mac, 4));
    EXPECT_EQ(TripleMACVB("00", "00", 0, "00", nullptr), 0x9000);
    EXPECT_EQ(SHA1VB(nullptr, 4, out), 1);  // two zero bytes
    uint8_t d[20];
    SHA1(zero, 2, d);
    EXPECT_EQ(std::string(out), ToHex(d, 20));
    EXPECT_EQ(SHA1VB(nullptr, 0, nullptr), 1);
}

}  // namespace
