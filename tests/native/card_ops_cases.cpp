// SPDX-License-Identifier: BSD-3-Clause
#include "tests/native/card_ops_cases.h"

#include <cstring>
#include <string>
#include <vector>

#include "api/talven.h"
#include "sim/card.h"

namespace test {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes Hex(const char *text)
{
    Bytes out;
    for (const char *p = text; p[0] != '\0' && p[1] != '\0'; p += 2) {
        if (*p == ' ') {
            --p;
            continue;
        }
        out.push_back(static_cast<uint8_t>(std::stoi(std::string(p, 2), nullptr, 16)));
    }
    return out;
}

Bytes Counting(size_t n, size_t from, unsigned modulo)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = static_cast<uint8_t>((from + i) % modulo);
    return b;
}

const Bytes kDemo(sim::kDemoText, sim::kDemoText + std::strlen(sim::kDemoText));

struct ApduCase {
    const char *name;
    const char *select;  // EF selected first, or null
    const char *apdu;
    int statusWord;
    Bytes response;
};

const std::vector<ApduCase> &ApduCases()
{
    static const std::vector<ApduCase> cases = {
        {"select", nullptr, "00A4000002 0101", 0x9000, {}},
        {"select_missing", nullptr, "00A4000002 7777", 0x6A82, {}},
        {"read_4", "0101", "00B0000004", 0x9000, Bytes(kDemo.begin(), kDemo.begin() + 4)},
        {"read_whole_text", "0101", "00B0000032", 0x9000, kDemo},
        {"read_counting_at_16", "0102", "00B0001008", 0x9000, Counting(8, 16, 256)},
        {"read_255", "0103", "00B00000FF", 0x9000, Counting(255, 0, 251)},
        {"read_far", "0103", "00B0020008", 0x9000, Counting(8, 512, 251)},
        {"read_past_end", "0103", "00B0025901", 0x6B00, {}},
        {"unknown_instruction", "0101", "00FF000000", 0x6D00, {}},
    };
    return cases;
}

void Select(int slot, const char *fid)
{
    Bytes apdu = Hex("00A4000002");
    const Bytes id = Hex(fid);
    apdu.insert(apdu.end(), id.begin(), id.end());
    uint8_t response[256];
    int length = -1;
    ASSERT_EQ(ICC_tsi_api(slot, static_cast<int>(apdu.size()), apdu.data(), &length, response), 0x9000) << fid;
}

}  // namespace

void CardOps::TearDown()
{
    if (slot > 0)
        CT_close(slot);
}

TEST_F(CardOps, ResetGivesTheDemoAtr)
{
    uint8_t atr[256];
    uint8_t length = 0;
    ASSERT_EQ(ICC_reset(slot, &length, atr), 0x9000);
    EXPECT_EQ(Bytes(atr, atr + length), Hex("3B021450"));
    char text[511] = {};
    int textLength = 0;
    ASSERT_EQ(ICC_resetVB(slot, &textLength, text), 0x9000);
    EXPECT_EQ(std::string(text, static_cast<size_t>(textLength)), "3B021450");
}

TEST_F(CardOps, ApduTable)
{
    for (const ApduCase &c : ApduCases()) {
        SCOPED_TRACE(c.name);
        if (c.select != nullptr)
            Select(slot, c.select);
        const Bytes apdu = Hex(c.apdu);
        uint8_t response[256];
        std::memset(response, 0xCC, sizeof response);
        int length = -1;
        EXPECT_EQ(ICC_tsi_api(slot, static_cast<int>(apdu.size()), apdu.data(), &length, response), c.statusWord);
        ASSERT_EQ(length, static_cast<int>(c.response.size()));
        EXPECT_EQ(Bytes(response, response + length), c.response);
        // T=0 naming, same wire.
        length = -1;
        EXPECT_EQ(ICC_tsi_apiT0(slot, static_cast<int>(apdu.size()), apdu.data(), &length, response), c.statusWord);
        EXPECT_EQ(length, static_cast<int>(c.response.size()));
    }
}

TEST_F(CardOps, TextFormsMatchTheBytes)
{
    char response[511] = {};
    int length = 0;
    char select[] = "00A40000020101";
    ASSERT_EQ(ICC_tsi_apiVB(slot, static_cast<int>(std::strlen(select)), select, &length, response), 0x9000);
    EXPECT_EQ(length, 0);
    char read[] = "00B0000004";
    ASSERT_EQ(ICC_tsi_apiVB(slot, static_cast<int>(std::strlen(read)), read, &length, response), 0x9000);
    EXPECT_EQ(std::string(response, static_cast<size_t>(length)), "44656D6F");  // "Demo"
}

TEST_F(CardOps, FilesReadWriteAndRestore)
{
    Select(slot, "0103");
    uint8_t before[256];
    ASSERT_EQ(ICC_read_file(slot, 0x0150, 40, before), 0x9000);
    EXPECT_EQ(Bytes(before, before + 40), Counting(40, 0x150, 251));

    uint8_t update[256];
    for (size_t i = 0; i < 40; ++i)
        update[i] = static_cast<uint8_t>(0xF0 - i);
    const Bytes written(update, update + 40);
    ASSERT_EQ(ICC_write_file(slot, 0x0150, 40, update), 0x9000);
    uint8_t after[256];
    ASSERT_EQ(ICC_read_file(slot, 0x0150, 40, after), 0x9000);
    EXPECT_EQ(Bytes(after, after + 40), written);
    // The card keeps its files: put the bytes back.
    ASSERT_EQ(ICC_write_file(slot, 0x0150, 40, before), 0x9000);
    ASSERT_EQ(ICC_read_file(slot, 0x0150, 40, after), 0x9000);
    EXPECT_EQ(Bytes(after, after + 40), Counting(40, 0x150, 251));

    EXPECT_EQ(ICC_read_file(slot, 601, 1, after), 0x6B00);
    Select(slot, "0102");
    EXPECT_EQ(ICC_write_file(slot, 30, 3, update), 0x6A84);
}

TEST_F(CardOps, OpenModesOnOneReader)
{
    EXPECT_EQ(GetUsbOpenMode(slot), TALVEN_OPEN_MODE_SHARE);
    // Open again in this process: the same slot.
    EXPECT_EQ(CT_open("USB1", TALVEN_OPEN_MODE_SHARE, 0), slot);
    EXPECT_EQ(CT_open("USB2", TALVEN_OPEN_MODE_SHARE, 0), -1);  // one reader only
}

}  // namespace test
