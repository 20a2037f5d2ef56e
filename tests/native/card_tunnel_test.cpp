// SPDX-License-Identifier: BSD-3-Clause
// The card tunnel: every path of a reset and an APDU exchange, with the
// exact command and data blocks the reader received.
#include <gtest/gtest.h>

#include <array>
#include <functional>

#include "tests/native/card_fixture.h"

namespace {

using sim::Bytes;
using sim::TunnelFault;
using test::WireCommand;

constexpr uint8_t kCanary = 0xCC;
const Bytes kSelect0101 = {0x00, 0xA4, 0x00, 0x00, 0x02, 0x01, 0x01};

Bytes Counting(size_t n, uint8_t first)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = static_cast<uint8_t>(first + i);
    return b;
}

// One way the reader answers after the reset or the send.
struct TunnelCase {
    const char *name;
    std::function<void(sim::TunnelFaults &)> script;
    int statusWord;
    int reportedLength;
    bool fetched;     // TUNNEL_FETCH was sent
    bool statusRead;  // TUNNEL_STATUS was sent
    Bytes response;   // copied bytes, followed by a 0; nullopt-like: untouched when !copied
    bool copied;
};

const std::vector<TunnelCase> &AnswerCases()
{
    static const std::vector<TunnelCase> cases = {
        {"tunnel_sw_tag",
         [](sim::TunnelFaults &f) { f.statusBlock = sim::Always(sim::SwStatusBlock(0x6A82, 3)); },
         0x6A82,
         3,
         false,
         true,
         {},
         false},
        {"tunnel_data_tag_empty",
         [](sim::TunnelFaults &f) { f.statusBlock = sim::Always(sim::DataStatusBlock(0)); },
         0x9000,
         0,
         false,
         true,
         {},
         false},
        {"tunnel_data_tag_two",
         [](sim::TunnelFaults &f) {
             f.statusBlock = sim::Always(sim::DataStatusBlock(2));
             f.fetchData = sim::Always({0x12, 0x34, 0x56, 0x78});  // more than announced
         },
         0x9000,
         2,
         true,
         true,
         {0x12, 0x34},
         true},
        {"tunnel_data_tag_255",
         [](sim::TunnelFaults &f) {
             f.statusBlock = sim::Always(sim::DataStatusBlock(255));
             f.fetchData = sim::Always(Counting(300, 1));
         },
         0x9000, 255, true, true, Counting(255, 1), true},
        {"tunnel_fetch_short",
         [](sim::TunnelFaults &f) {
             f.statusBlock = sim::Always(sim::DataStatusBlock(4));
             f.fetchData = sim::Always({0xAA, 0xBB});
         },
         0x9000,
         4,
         true,
         true,
         {0xAA, 0xBB, 0x00, 0x00},
         true},
        {"tunnel_unknown_tag",
         [](sim::TunnelFaults &f) {
             f.statusBlock = sim::Always({9, 0x55, 0xAA, 0xAA, 0xAA, 0x90, 0x00});
         },
         0xFFFF,
         9,
         false,
         true,
         {},
         false},
        {"tunnel_status_block_short",
         [](sim::TunnelFaults &f) {
             f.statusBlock = sim::Always({5, 0x55, 0xAA});
         },  // tag reads 55 AA 00 00
         0xFFFF,
         5,
         false,
         true,
         {},
         false},
        {"tunnel_status_refused",
         [](sim::TunnelFaults &f) { f.status = TunnelFault::Refused; },
         0xFFFF,
         0,
         false,
         true,
         {},
         false},
        {"tunnel_status_lost",
         [](sim::TunnelFaults &f) { f.status = TunnelFault::Lost; },
         0xFFFF,
         0,
         false,
         true,
         {},
         false},
        {"tunnel_fetch_refused",
         [](sim::TunnelFaults &f) {
             f.statusBlock = sim::Always(sim::DataStatusBlock(4));
             f.fetch = TunnelFault::Refused;
         },
         0xFFFF,
         4,
         true,
         true,
         {},
         false},
        {"tunnel_fetch_lost",
         [](sim::TunnelFaults &f) {
             f.statusBlock = sim::Always(sim::DataStatusBlock(200));
             f.fetch = TunnelFault::Lost;
         },
         0xFFFF,
         200,
         true,
         true,
         {},
         false},
    };
    return cases;
}

void ExpectResponse(const TunnelCase &c, const uint8_t *buffer, size_t size)
{
    size_t i = 0;
    if (c.copied) {
        for (; i < c.response.size(); ++i)
            ASSERT_EQ(buffer[i], c.response[i]) << "response byte " << i;
        ASSERT_EQ(buffer[i++], 0) << "terminator";
    }
    for (; i < size; ++i)
        ASSERT_EQ(buffer[i], kCanary) << "byte " << i << " was touched";
}

class CardTunnel : public test::CardFixture {
protected:
    void Script(const TunnelCase &c)
    {
        reader->tunnelFaults = sim::TunnelFaults{};
        c.script(reader->tunnelFaults);
        ClearWire();
    }

    std::vector<WireCommand> Expected(const WireCommand &first, const TunnelCase &c)
    {
        std::vector<WireCommand> wire = {first};
        if (c.statusRead)
            wire.push_back(test::StatusCommand());
        if (c.fetched)
            wire.push_back(test::FetchCommand());
        return wire;
    }
};

TEST_F(CardTunnel, ResetPaths)
{
    for (const TunnelCase &c : AnswerCases()) {
        SCOPED_TRACE(c.name);
        Script(c);
        std::array<uint8_t, 4> length;  // a one-byte out-parameter inside canaries
        length.fill(kCanary);
        std::array<uint8_t, 300> atr;
        atr.fill(kCanary);
        EXPECT_EQ(ICC_reset(kSlot, length.data(), atr.data()), c.statusWord);
        EXPECT_EQ(length[0], c.reportedLength);
        EXPECT_EQ(length[1], kCanary);
        EXPECT_EQ(length[2], kCanary);
        EXPECT_EQ(length[3], kCanary);
        ExpectResponse(c, atr.data(), atr.size());
        EXPECT_EQ(Wire(), Expected(test::ResetCommand(), c));
    }
    EXPECT_TRUE(test::Sleeps().empty());
}

TEST_F(CardTunnel, ExchangePathsThroughBothNames)
{
    using Exchange = int(TALVEN_CALL *)(int, int, const unsigned char *, int *, unsigned char *);
    for (Exchange exchange : {&ICC_tsi_api, &ICC_tsi_apiT0}) {
        for (const TunnelCase &c : AnswerCases()) {
            SCOPED_TRACE(c.name);
            Script(c);
            int length = 0x5A5A5A5A;  // all four bytes are written
            std::array<uint8_t, 300> response;
            response.fill(kCanary);
            EXPECT_EQ(
                exchange(kSlot, static_cast<int>(kSelect0101.size()), kSelect0101.data(), &length, response.data()),
                c.statusWord);
            EXPECT_EQ(length, c.reportedLength);
            ExpectResponse(c, response.data(), response.size());
            EXPECT_EQ(Wire(), Expected(test::SendCommand(kSelect0101), c));
        }
    }
    EXPECT_TRUE(test::Sleeps().empty());
}

TEST_F(CardTunnel, FailedResetEndsAtOnce)
{
    for (TunnelFault fault : {TunnelFault::Refused, TunnelFault::Lost}) {
        reader->tunnelFaults.reset = fault;
        ClearWire();
        uint8_t length = kCanary;
        std::array<uint8_t, 8> atr;
        atr.fill(kCanary);
        EXPECT_EQ(ICC_reset(kSlot, &length, atr.data()), 0xFFFF);
        EXPECT_EQ(length, 0);
        EXPECT_EQ(atr[0], kCanary);
        EXPECT_EQ(Wire(), std::vector<WireCommand>{test::ResetCommand()});
    }
    EXPECT_TRUE(test::Sleeps().empty());
}

// A failed send pauses, then the status the reader reports decides: here
// the status of the earlier reset, whose ATR comes back as the response.
TEST_F(CardTunnel, FailedSendPausesAndTheStatusDecides)
{
    uint8_t atrLength = 0;
    uint8_t atr[256];
    ASSERT_EQ(ICC_reset(kSlot, &atrLength, atr), 0x9000);
    ASSERT_EQ(atrLength, 4);
    for (TunnelFault fault : {TunnelFault::Refused, TunnelFault::Lost}) {
        reader->tunnelFaults.send = fault;
        ClearWire();
        int length = -1;
        uint8_t response[256];
        std::fill(std::begin(response), std::end(response), kCanary);
        EXPECT_EQ(ICC_tsi_api(kSlot, 7, kSelect0101.data(), &length, response), 0x9000);
        EXPECT_EQ(length, 4);
        EXPECT_EQ(Bytes(response, response + 5), (Bytes{0x3B, 0x02, 0x14, 0x50, 0x00}));
        EXPECT_EQ(card->ReceivedApdus().size(), 0u);
        EXPECT_EQ(
            Wire(),
            (std::vector<WireCommand>{test::SendCommand(kSelect0101), test::StatusCommand(), test::FetchCommand()}));
    }
    // With a bare status word behind it, that status word is the result.
    reader->tunnelFaults.statusBlock = sim::Always(sim::SwStatusBlock(0x6A82));
    int length = -1;
    uint8_t response[256];
    EXPECT_EQ(ICC_tsi_api(kSlot, 7, kSelect0101.data(), &length, response), 0x6A82);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(test::Sleeps(), (std::vector<unsigned>{2000, 2000, 2000}));
}

// The card model behind the tunnel: ATR on reset, a bare status word for
// SELECT, data for READ BINARY.
TEST_F(CardTunnel, RealCardAnswers)
{
    uint8_t atrLength = 0;
    uint8_t atr[256] = {};
    EXPECT_EQ(ICC_reset(kSlot, &atrLength, atr), 0x9000);
    EXPECT_EQ(Bytes(atr, atr + atrLength + 1), (Bytes{0x3B, 0x02, 0x14, 0x50, 0x00}));

    int length = -1;
    uint8_t response[256];
    EXPECT_EQ(ICC_tsi_api(kSlot, 7, kSelect0101.data(), &length, response), 0x9000);
    EXPECT_EQ(length, 0);
    const Bytes missing = {0x00, 0xA4, 0x00, 0x00, 0x02, 0x77, 0x77};
    EXPECT_EQ(ICC_tsi_api(kSlot, 7, missing.data(), &length, response), 0x6A82);
    const Bytes read = {0x00, 0xB0, 0x00, 0x00, 0x04};
    EXPECT_EQ(ICC_tsi_api(kSlot, 5, read.data(), &length, response), 0x9000);
    EXPECT_EQ(length, 4);
    EXPECT_EQ(Bytes(response, response + 5), (Bytes{'D', 'e', 'm', 'o', 0}));
    EXPECT_EQ(card->ReceivedApdus(), (std::vector<Bytes>{kSelect0101, missing, read}));
}

// Random and short status blocks: the length, result and copied bytes
// always follow what the block said, and nothing outside the 256 bytes of
// the response buffer is written.
TEST_F(CardTunnel, RandomStatusBlocks)
{
    auto source = sim::RandomStatusBlocks(20240131);
    auto last = std::make_shared<Bytes>();
    reader->tunnelFaults.statusBlock = [source, last] { return *last = source(); };
    const Bytes fetched = Counting(512, 0x40);
    reader->tunnelFaults.fetchData = sim::Always(fetched);
    for (int i = 0; i < 400; ++i) {
        int length = -1;
        std::array<uint8_t, 300> response;
        response.fill(kCanary);
        const int sw = ICC_tsi_api(kSlot, 7, kSelect0101.data(), &length, response.data());

        Bytes block = *last;
        block.resize(7, 0);  // the rest of the zero-filled receive buffer
        const uint32_t tag = block[1] | block[2] << 8 | block[3] << 16 | uint32_t(block[4]) << 24;
        SCOPED_TRACE(::testing::PrintToString(*last));
        ASSERT_EQ(length, block[0]);
        TunnelCase expected{"", nullptr, 0xFFFF, block[0], false, true, {}, false};
        if (tag == sim::kTagSw) {
            expected.statusWord = block[5] << 8 | block[6];
        } else if (tag == sim::kTagData) {
            expected.statusWord = 0x9000;
            expected.copied = block[0] != 0;
            expected.response.assign(fetched.begin(), fetched.begin() + block[0]);
        }
        ASSERT_EQ(sw, expected.statusWord);
        ExpectResponse(expected, response.data(), response.size());
    }
}

}  // namespace
