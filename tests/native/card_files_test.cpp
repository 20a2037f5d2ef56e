// SPDX-License-Identifier: BSD-3-Clause
// READ BINARY and UPDATE BINARY: the APDUs on the wire, the zeroing of the
// read buffer, and round trips through the card model's files.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>

#include "tests/native/card_fixture.h"

namespace {

using sim::Bytes;
using test::WireCommand;

constexpr uint8_t kCanary = 0xCC;

class CardFiles : public test::CardFixture {
protected:
    // Makes the card answer every APDU with a bare status word, so that
    // nothing is copied into the caller's buffer.
    void AnswerEverything(uint16_t sw)
    {
        card->SetApduHook([sw](const Bytes &) { return sim::StatusWord(sw); });
    }
    void Select(uint16_t id)
    {
        const Bytes apdu = {0x00, 0xA4, 0x00, 0x00, 0x02, uint8_t(id >> 8), uint8_t(id)};
        int length = 0;
        uint8_t response[256];
        ASSERT_EQ(ICC_tsi_api(kSlot, 7, apdu.data(), &length, response), 0x9000);
        ClearWire();
    }
};

TEST_F(CardFiles, ReadBinaryApduAndZeroing)
{
    struct Case {
        int offset, length;
        Bytes apdu;
    } cases[] = {
        {0x0102, 16, {0x00, 0xB0, 0x01, 0x02, 0x10}},
        {0x0000, 256, {0x00, 0xB0, 0x00, 0x00, 0x00}},  // Le is the low 8 bits
        {0x7FFF, 0, {0x00, 0xB0, 0x7F, 0xFF, 0x00}},
        {0x12345, 0xFF, {0x00, 0xB0, 0x23, 0x45, 0xFF}},  // bits 8..15 and 0..7 only
        {-2, 1, {0x00, 0xB0, 0xFF, 0xFE, 0x01}},
    };
    AnswerEverything(0x6A82);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.length);
        ClearWire();
        Bytes buffer(700, kCanary);
        EXPECT_EQ(ICC_read_file(kSlot, c.offset, c.length, buffer.data()), 0x6A82);
        const size_t zeroed = static_cast<size_t>(c.length) + 1;
        EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + zeroed), Bytes(zeroed, 0));
        EXPECT_EQ(buffer[zeroed], kCanary);
        EXPECT_EQ(Wire(), (std::vector<WireCommand>{test::SendCommand(c.apdu), test::StatusCommand()}));
    }
}

TEST_F(CardFiles, UpdateBinaryApdu)
{
    AnswerEverything(0x9000);
    Bytes data = {0x01, 0x02, 0x03};
    EXPECT_EQ(ICC_write_file(kSlot, 0x0A0B, 3, data.data()), 0x9000);
    const Bytes small = {0x00, 0xD6, 0x0A, 0x0B, 0x03, 0x01, 0x02, 0x03};
    EXPECT_EQ(Wire(), (std::vector<WireCommand>{test::SendCommand(small, 8), test::StatusCommand()}));
    EXPECT_EQ(data, (Bytes{0x01, 0x02, 0x03}));
}

TEST_F(CardFiles, RoundTripThroughTheDemoCard)
{
    Select(0x0101);
    const size_t n = std::strlen(sim::kDemoText);
    uint8_t buffer[256];
    ASSERT_EQ(ICC_read_file(kSlot, 0, static_cast<int>(n), buffer), 0x9000);
    EXPECT_STREQ(reinterpret_cast<const char *>(buffer), sim::kDemoText);

    Select(0x0103);
    uint8_t update[40];
    for (size_t i = 0; i < sizeof update; ++i)
        update[i] = static_cast<uint8_t>(0xF0 - i);
    ASSERT_EQ(ICC_write_file(kSlot, 0x0150, sizeof update, update), 0x9000);
    ASSERT_EQ(ICC_read_file(kSlot, 0x0150, sizeof update, buffer), 0x9000);
    EXPECT_EQ(Bytes(buffer, buffer + sizeof update), Bytes(update, update + sizeof update));
    EXPECT_EQ(buffer[sizeof update], 0);
    const Bytes file = *card->File(0x0103);
    EXPECT_EQ(Bytes(file.begin() + 0x150, file.begin() + 0x150 + sizeof update), Bytes(update, update + sizeof update));

    // 255 bytes, the most a status block can announce.
    ASSERT_EQ(ICC_read_file(kSlot, 0, 255, buffer), 0x9000);
    for (size_t i = 0; i < 255; ++i)
        ASSERT_EQ(buffer[i], file[i]) << i;

    // Past the end of the file the card's own status word comes back.
    EXPECT_EQ(ICC_read_file(kSlot, 601, 1, buffer), 0x6B00);
    Select(0x0102);
    EXPECT_EQ(ICC_write_file(kSlot, 30, 3, update), 0x6A84);
}

// The card answers every READ or UPDATE BINARY with 255 bytes, the most the
// tunnel carries. Lengths the one-byte Le or Lc cannot say are refused with
// nothing zeroed or sent; otherwise the buffer is written no further than the
// room the length gives it (read: length + 1 bytes, the zeroed ones; -1
// zeroes nothing and keeps the room of any response buffer; write: the
// length, the terminating 0 included), and the rest of the response dropped.
TEST_F(CardFiles, LengthsAndTheRoomTheyGive)
{
    Bytes answer(255);
    for (size_t i = 0; i < answer.size(); ++i)
        answer[i] = static_cast<uint8_t>(0x80 + i);
    card->SetApduHook([&](const Bytes &) {
        Bytes r = answer;
        r.push_back(0x90);
        r.push_back(0x00);
        return r;
    });
    struct Case {
        int length;
        bool sent;
        uint8_t p3;       // Le or Lc on the wire
        size_t readRoom;  // bytes of the read buffer that may be written
    } cases[] = {
        {-2, false, 0, 0},      {-1, true, 0xFF, 256},  {0, true, 0x00, 1}, {1, true, 0x01, 2},
        {255, true, 0xFF, 256}, {256, true, 0x00, 257}, {257, false, 0, 0}, {300, false, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.length);
        ClearWire();
        Bytes buffer(400, kCanary);
        const int sw = ICC_read_file(kSlot, 0x0102, c.length, buffer.data());
        Bytes expected(400, kCanary);
        if (c.sent) {
            EXPECT_EQ(sw, 0x9000);
            EXPECT_EQ(Wire(),
                      (std::vector<WireCommand>{test::SendCommand({0x00, 0xB0, 0x01, 0x02, c.p3}),
                                                test::StatusCommand(), test::FetchCommand()}));
            const size_t copied = std::min(answer.size(), c.readRoom - 1);
            std::copy(answer.begin(), answer.begin() + static_cast<std::ptrdiff_t>(copied), expected.begin());
            std::fill(expected.begin() + static_cast<std::ptrdiff_t>(copied),
                      expected.begin() + static_cast<std::ptrdiff_t>(c.length >= 0 ? c.readRoom : copied + 1), 0);
        } else {
            EXPECT_EQ(sw, 0xFFFF);
            EXPECT_TRUE(Wire().empty());
        }
        EXPECT_EQ(buffer, expected);

        // UPDATE BINARY: 255 is the longest Lc; -1 and 256 are refused too.
        ClearWire();
        Bytes data(400);
        for (size_t i = 0; i < data.size(); ++i)
            data[i] = static_cast<uint8_t>(i * 7 + 1);
        Bytes written = data;
        const int writeSw = ICC_write_file(kSlot, 0x0102, c.length, data.data());
        if (c.length >= 0 && c.length <= 255) {
            EXPECT_EQ(writeSw, 0x9000);
            Bytes apdu(5 + static_cast<size_t>(c.length));
            const uint8_t header[] = {0x00, 0xD6, 0x01, 0x02, static_cast<uint8_t>(c.length)};
            std::copy(std::begin(header), std::end(header), apdu.begin());
            std::copy(written.begin(), written.begin() + c.length, apdu.begin() + 5);
            EXPECT_EQ(Wire(),
                      (std::vector<WireCommand>{test::SendCommand(apdu), test::StatusCommand(), test::FetchCommand()}));
            if (c.length > 0) {
                const size_t copied = static_cast<size_t>(c.length) - 1;
                std::copy(answer.begin(), answer.begin() + static_cast<std::ptrdiff_t>(copied), written.begin());
                written[copied] = 0;
            }
        } else {
            EXPECT_EQ(writeSw, 0xFFFF);
            EXPECT_TRUE(Wire().empty());
        }
        EXPECT_EQ(data, written);
    }
    EXPECT_TRUE(test::Sleeps().empty());
}

// A short response fills what it fills, with its 0 after it, inside the room.
TEST_F(CardFiles, ShortResponseInsideTheRoom)
{
    card->SetApduHook([](const Bytes &) { return Bytes{0x77, 0x88, 0x90, 0x00}; });
    Bytes buffer(8, kCanary);
    EXPECT_EQ(ICC_read_file(kSlot, 0, 5, buffer.data()), 0x9000);
    EXPECT_EQ(buffer, (Bytes{0x77, 0x88, 0, 0, 0, 0, kCanary, kCanary}));
    Bytes data(8, 0x11);
    EXPECT_EQ(ICC_write_file(kSlot, 0, 5, data.data()), 0x9000);
    EXPECT_EQ(data, (Bytes{0x77, 0x88, 0x00, 0x11, 0x11, 0x11, 0x11, 0x11}));
}

// Lengths outside the contract are refused before anything is zeroed or sent.
TEST_F(CardFiles, RefusedLengths)
{
    Bytes buffer(64, kCanary);
    EXPECT_EQ(ICC_read_file(kSlot, 0, INT_MIN, buffer.data()), 0xFFFF);
    EXPECT_EQ(ICC_read_file(kSlot, 0, INT_MAX, buffer.data()), 0xFFFF);
    EXPECT_EQ(ICC_write_file(kSlot, 0, INT_MIN, buffer.data()), 0xFFFF);
    EXPECT_EQ(ICC_write_file(kSlot, 0, INT_MAX, buffer.data()), 0xFFFF);
    EXPECT_EQ(buffer, Bytes(64, kCanary));
    EXPECT_TRUE(Wire().empty());
    EXPECT_TRUE(test::Sleeps().empty());
}

}  // namespace
