// SPDX-License-Identifier: BSD-3-Clause
// The card operations and CT_open against readers that lie: every result
// must be what the reader's own words give under the tunnel protocol, and
// nothing may be read or written outside the caller's buffers (the buffers
// here are exactly the size the operations rely on, so ASan sees any
// overrun).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "sim/hostile_reader.h"
#include "sim/tunnel_expectation.h"
#include "tests/native/sim_fixture.h"

namespace {

using sim::Bytes;
using sim::ExpectedAnswer;

constexpr uint8_t kCanary = 0xA5;

int Rounds(int normal) { return test::RepeatCount("TALVEN_HOSTILE_ROUNDS", normal, normal / 10); }

std::string Hex(const Bytes &bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (uint8_t b : bytes) {
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

// The response buffer after the operation: the expected bytes and their
// terminator over the canary (or the canary alone), from `from` on.
void ExpectResponse(const Bytes &buffer, size_t from, const ExpectedAnswer &e)
{
    Bytes expected(buffer.size(), kCanary);
    std::copy(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(from), expected.begin());
    if (e.copied) {
        std::copy(e.response.begin(), e.response.end(), expected.begin() + static_cast<std::ptrdiff_t>(from));
        expected[from + e.response.size()] = 0;
    }
    EXPECT_EQ(Hex(buffer), Hex(expected));
}

class HostileReaderTest : public test::SimFixture {
protected:
    void SetUp() override
    {
        SimFixture::SetUp();
        reader = std::make_shared<sim::HostileReader>(sim::SeededChoices(1), 15);
        reader->SetCooperative(true);
        world.Attach(0, reader);
        ASSERT_EQ(CT_open("USB1", 0, 0), 1);
        reader->SetCooperative(false);
    }

    // Checks the commands sent and the pause against the expectation.
    void ExpectProtocol(const ExpectedAnswer &e, size_t pausesBefore)
    {
        EXPECT_EQ(e.problem, "");
        EXPECT_EQ(test::Sleeps().size(), pausesBefore + (e.paused ? 1 : 0));
    }

    std::shared_ptr<sim::HostileReader> reader;
};

TEST_F(HostileReaderTest, CardOperationsAgreeWithWhatTheReaderSaid)
{
    std::mt19937 g(7);
    const int rounds = Rounds(3000);
    for (int round = 0; round < rounds; ++round) {
        reader->SetChoices(sim::SeededChoices(static_cast<uint32_t>(round) * 2654435761u));
        reader->ClearTranscript();
        const size_t pauses = test::Sleeps().size();
        const int op = static_cast<int>(g() % 6);
        SCOPED_TRACE("round " + std::to_string(round) + " op " + std::to_string(op));
        if (op == 0) {
            uint8_t atrLength = 0xCC;
            Bytes atr(256, kCanary);
            const int sw = ICC_reset(1, &atrLength, atr.data());
            const ExpectedAnswer e = sim::ExpectReset(reader->Transcript());
            EXPECT_EQ(e.problem, "");
            EXPECT_EQ(sw, e.statusWord);
            EXPECT_EQ(atrLength, e.length);
            ExpectResponse(atr, 0, e);
        } else if (op == 1 || op == 2) {
            // APDUs of every length, in a buffer of exactly that size.
            const int apduLength = static_cast<int>(g() % 700);
            Bytes apdu(static_cast<size_t>(apduLength));
            for (uint8_t &b : apdu)
                b = static_cast<uint8_t>(g());
            Bytes response(256, kCanary);
            int length = -1;
            const int sw =
                (op == 1 ? ICC_tsi_api : ICC_tsi_apiT0)(1, apduLength, apdu.data(), &length, response.data());
            const ExpectedAnswer e = sim::ExpectExchange(reader->Transcript(), apduLength);
            ExpectProtocol(e, pauses);
            EXPECT_EQ(sw, e.statusWord);
            EXPECT_EQ(length, e.length);
            ExpectResponse(response, 0, e);
        } else if (op == 3) {
            // Text of digits only, up to the 2048 the work area takes.
            const int chars = static_cast<int>(g() % 1100);
            std::string command(static_cast<size_t>(chars), '0');
            for (char &c : command)
                c = "0123456789abcdefABCDEF"[g() % 22];
            std::vector<char> text(command.begin(), command.end());
            text.reserve(1);  // an empty text is not a null one
            std::vector<char> responseText(511, 'x');
            int length = -1;
            const int sw = ICC_tsi_apiVB(1, chars, text.data(), &length, responseText.data());
            const ExpectedAnswer e = sim::ExpectExchange(reader->Transcript(), chars / 2);
            ExpectProtocol(e, pauses);
            EXPECT_EQ(sw, e.statusWord);
            EXPECT_EQ(length, 2 * e.length);
            // A length reported without bytes reads as zeros.
            const Bytes shown = e.copied ? e.response : Bytes(static_cast<size_t>(e.length), 0);
            EXPECT_EQ(std::string(responseText.data()), Hex(shown));
        } else if (op == 4) {
            // Lengths -2..257 in a buffer of exactly the room each may use:
            // length + 1 bytes, or 256 for -1 (Le 0xFF).
            const int readLength = static_cast<int>(g() % 260) - 2;
            const size_t room = readLength >= 0 ? static_cast<size_t>(readLength) + 1 : 256;
            Bytes buffer(room, kCanary);
            const int sw = ICC_read_file(1, static_cast<int>(g() % 0x10000), readLength, buffer.data());
            Bytes expected(room, kCanary);
            if (readLength < -1 || readLength > 256) {
                EXPECT_EQ(sw, 0xFFFF);
                EXPECT_TRUE(reader->Transcript().empty());
            } else {
                const ExpectedAnswer e = sim::ExpectExchange(reader->Transcript(), 5);
                ExpectProtocol(e, pauses);
                EXPECT_EQ(sw, e.statusWord);
                // The first length + 1 bytes are zeroed before the exchange.
                if (readLength >= 0)
                    std::fill(expected.begin(), expected.end(), 0);
                sim::PlaceResponse(e, room, &expected);
            }
            EXPECT_EQ(Hex(buffer), Hex(expected));
        } else {
            // The response lands over the data, never beyond it: the byte
            // after the data must stay as it was.
            const int writeLength = static_cast<int>(g() % 300);
            Bytes data(static_cast<size_t>(writeLength) + 1);
            for (uint8_t &b : data)
                b = static_cast<uint8_t>(g());
            const Bytes before = data;
            const int sw = ICC_write_file(1, static_cast<int>(g() % 0x10000), writeLength, data.data());
            Bytes expected = before;
            if (writeLength > 255) {
                EXPECT_EQ(sw, 0xFFFF);
                EXPECT_TRUE(reader->Transcript().empty());
            } else {
                const ExpectedAnswer e = sim::ExpectExchange(reader->Transcript(), writeLength + 5);
                ExpectProtocol(e, pauses);
                EXPECT_EQ(sw, e.statusWord);
                sim::PlaceResponse(e, static_cast<size_t>(writeLength), &expected);
            }
            EXPECT_EQ(Hex(data), Hex(expected));
        }
        if (HasFailure())
            break;
    }
}

TEST_F(HostileReaderTest, ResetTextAgreesWithWhatTheReaderSaid)
{
    for (int round = 0; round < Rounds(500); ++round) {
        SCOPED_TRACE(round);
        reader->SetChoices(sim::SeededChoices(static_cast<uint32_t>(round) + 77));
        reader->ClearTranscript();
        std::vector<char> text(511, 'x');
        int length = -1;
        const int sw = ICC_resetVB(1, &length, text.data());
        const ExpectedAnswer e = sim::ExpectReset(reader->Transcript());
        EXPECT_EQ(e.problem, "");
        EXPECT_EQ(sw, e.statusWord);
        EXPECT_EQ(length, 2 * e.length);
        const Bytes shown = e.copied ? e.response : Bytes(static_cast<size_t>(e.length), 0);
        EXPECT_EQ(std::string(text.data()), Hex(shown));
        if (HasFailure())
            break;
    }
}

// CT_open over a mix of hostile readers, honest readers and disks: the
// n-th device whose identity answer was the reader id, exactly and in
// full, is the one slot n drives, and every other device is released.
class HostileOpening : public test::SimFixture {};

TEST_F(HostileOpening, TheNthTrueReaderIsOpened)
{
    std::mt19937 g(11);
    for (int round = 0; round < Rounds(300); ++round) {
        SCOPED_TRACE(round);
        const unsigned count = 1 + g() % 6;
        std::vector<std::shared_ptr<sim::Device>> devices;
        std::vector<std::shared_ptr<sim::HostileReader>> hostile(count);
        for (unsigned d = 0; d < count; ++d) {
            switch (g() % 4) {
            case 0: devices.push_back(std::make_shared<sim::Disk>()); break;
            case 1: devices.push_back(std::make_shared<sim::Reader>()); break;
            default:
                hostile[d] = std::make_shared<sim::HostileReader>(sim::SeededChoices(g()), 20);
                devices.push_back(hostile[d]);
            }
            world.Attach(d, devices.back());
        }
        const int wanted = 1 + static_cast<int>(g() % 3);
        const int slot = CT_open(("USB" + std::to_string(wanted)).c_str(), 0, 0);

        // The readers as the identity answers made them, in drive order.
        std::vector<unsigned> readers;
        for (unsigned d = 0; d < count; ++d) {
            if (!hostile[d]) {
                if (dynamic_cast<sim::Reader *>(devices[d].get()) != nullptr)
                    readers.push_back(d);
                continue;
            }
            const auto t = hostile[d]->Transcript();
            ASSERT_EQ(t.size(), 1u) << "drive " << d << " got other than one identity command";
            if (!sim::HostSeesFailure(t[0])) {
                Bytes answer(24, 0);
                std::copy(t[0].delivered.begin(), t[0].delivered.end(), answer.begin());
                if (answer == Bytes(sim::kReaderId, sim::kReaderId + 24))
                    readers.push_back(d);
            }
        }
        if (static_cast<int>(readers.size()) < wanted) {
            EXPECT_EQ(slot, -1);
            EXPECT_EQ(drives->Drives().OpenCount(), 0);
        } else {
            ASSERT_EQ(slot, wanted);
            EXPECT_EQ(drives->Drives().OpenCount(), 1);
            // The slot sends to the chosen drive and no other.
            for (auto &device : devices)
                device->ClearLog();
            uint8_t atrLength = 0;
            uint8_t atr[256];
            ICC_reset(slot, &atrLength, atr);
            for (unsigned d = 0; d < count; ++d)
                EXPECT_EQ(devices[d]->Log().empty(), d != readers[static_cast<size_t>(wanted - 1)]) << "drive " << d;
            CT_close(slot);
            EXPECT_EQ(drives->Drives().OpenCount(), 0);
        }
        for (unsigned d = 0; d < count; ++d)
            world.Detach(d);
        if (HasFailure())
            break;
    }
}

}  // namespace
