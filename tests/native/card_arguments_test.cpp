// SPDX-License-Identifier: BSD-3-Clause
// Card operations on arguments outside the usual: slot numbers, APDU
// lengths, null pointers, the pause after a failed send.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstring>
#include <functional>
#include <string>

#include "tests/native/card_fixture.h"

namespace {

using sim::Bytes;
using test::WireCommand;

// Bytes placed so that they end where an unreadable page begins: reading
// one byte past them faults.
class GuardedBytes {
public:
    explicit GuardedBytes(const Bytes &bytes)
    {
        page_ = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        base_ = static_cast<uint8_t *>(
            mmap(nullptr, 2 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        EXPECT_NE(base_, MAP_FAILED);
        EXPECT_EQ(mprotect(base_ + page_, page_, PROT_NONE), 0);
        data_ = base_ + page_ - bytes.size();
        if (!bytes.empty())
            std::memcpy(data_, bytes.data(), bytes.size());
    }
    ~GuardedBytes() { munmap(base_, 2 * page_); }
    const uint8_t *data() const { return data_; }

private:
    size_t page_;
    uint8_t *base_;
    uint8_t *data_;
};

Bytes Pattern(size_t n)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = static_cast<uint8_t>(i * 13 + 5);
    return b;
}

class CardArguments : public test::CardFixture {};

TEST_F(CardArguments, ApduLengthsOutsideTheBlock)
{
    card->SetApduHook([](const Bytes &) { return sim::StatusWord(0x6700); });
    struct Case {
        int length;
        size_t readable;  // bytes of APDU the caller provides
        size_t sent;      // bytes of it that must reach the data block
    } cases[] = {
        {-1, 0, 0}, {INT_MIN, 0, 0}, {0, 0, 0}, {512, 512, 512}, {513, 512, 512}, {600, 512, 512}, {INT_MAX, 512, 512},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.length);
        ClearWire();
        const Bytes apdu = Pattern(c.readable);
        GuardedBytes guarded(apdu);
        int length = -1;
        uint8_t response[256];
        EXPECT_EQ(ICC_tsi_api(kSlot, c.length, guarded.data(), &length, response), 0x6700);
        EXPECT_EQ(length, 0);
        EXPECT_EQ(Wire(),
                  (std::vector<WireCommand>{test::SendCommand(Bytes(apdu.begin(), apdu.begin() + c.sent), c.length),
                                            test::StatusCommand()}));
    }
}

// Numbers outside the table fail at once; an empty slot in it fails after
// the pause that follows its failed send (a reset has no pause).
TEST_F(CardArguments, SlotNumbers)
{
    const Bytes apdu = {0x00, 0xB0, 0x00, 0x00, 0x01};
    for (int slot : {-1, 20, 21, 256 + 1, INT_MIN, INT_MAX}) {
        SCOPED_TRACE(slot);
        uint8_t atrLength = 0xCC;
        uint8_t buffer[256] = {};
        int length = -1;
        char text[600] = "x";
        char command[] = "00B0000001";
        EXPECT_EQ(ICC_reset(slot, &atrLength, buffer), 0xFFFF);
        EXPECT_EQ(atrLength, 0);
        EXPECT_EQ(ICC_tsi_api(slot, 5, apdu.data(), &length, buffer), 0xFFFF);
        EXPECT_EQ(length, 0);
        EXPECT_EQ(ICC_read_file(slot, 0, 4, buffer), 0xFFFF);
        EXPECT_EQ(ICC_write_file(slot, 0, 4, buffer), 0xFFFF);
        EXPECT_EQ(ICC_resetVB(slot, &length, text), 0xFFFF);
        EXPECT_EQ(length, 0);
        EXPECT_STREQ(text, "");
        std::strcpy(text, "x");
        EXPECT_EQ(ICC_tsi_apiVB(slot, 10, command, &length, text), 0xFFFF);
        EXPECT_EQ(length, 0);
        EXPECT_STREQ(text, "");
        EXPECT_EQ(ICC_present(slot), 0x9000);
        ICC_set_NAD(slot, 0x12);
    }
    EXPECT_TRUE(Wire().empty());
    EXPECT_TRUE(test::Sleeps().empty());

    // Slot 5 is in the table but holds no reader.
    uint8_t atrLength = 0;
    uint8_t buffer[256];
    int length = -1;
    EXPECT_EQ(ICC_reset(5, &atrLength, buffer), 0xFFFF);
    EXPECT_TRUE(test::Sleeps().empty());
    EXPECT_EQ(ICC_tsi_api(5, 5, apdu.data(), &length, buffer), 0xFFFF);
    EXPECT_EQ(ICC_read_file(5, 0, 1, buffer), 0xFFFF);
    EXPECT_EQ(ICC_write_file(5, 0, 1, buffer), 0xFFFF);
    EXPECT_EQ(test::Sleeps(), (std::vector<unsigned>{2000, 2000, 2000}));
    EXPECT_TRUE(Wire().empty());
}

// A null length out-parameter, or a null APDU or command text with bytes to
// read, is refused before anything is sent.
TEST_F(CardArguments, NullInputsAreRefused)
{
    const Bytes apdu = {0x00, 0xB0, 0x00, 0x00, 0x01};
    uint8_t buffer[256];
    char text[600] = "x";
    char command[] = "00B0000001";
    int length = -1;
    EXPECT_EQ(ICC_reset(kSlot, nullptr, buffer), 0xFFFF);
    EXPECT_EQ(ICC_tsi_api(kSlot, 5, apdu.data(), nullptr, buffer), 0xFFFF);
    EXPECT_EQ(ICC_tsi_api(kSlot, 5, nullptr, &length, buffer), 0xFFFF);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(ICC_write_file(kSlot, 0, 4, nullptr), 0xFFFF);
    EXPECT_EQ(ICC_resetVB(kSlot, nullptr, text), 0xFFFF);
    EXPECT_EQ(ICC_tsi_apiVB(kSlot, 10, command, nullptr, text), 0xFFFF);
    length = -1;
    EXPECT_EQ(ICC_tsi_apiVB(kSlot, 10, nullptr, &length, text), 0xFFFF);
    EXPECT_EQ(length, 0);
    EXPECT_STREQ(text, "");
    EXPECT_STREQ(command, "00B0000001");
    EXPECT_TRUE(Wire().empty());

    // A null APDU with nothing to read is no fault: the block goes out empty.
    EXPECT_EQ(ICC_tsi_api(kSlot, 0, nullptr, &length, buffer), 0x6700);
    EXPECT_EQ(Wire(), (std::vector<WireCommand>{test::SendCommand({}, 0), test::StatusCommand()}));
}

// A null response, reset-response or data buffer is only never written: the
// operation goes out as usual, response data are fetched and dropped, and
// the result and the length out-parameter are what a buffer would have had.
TEST_F(CardArguments, NullResponseBuffers)
{
    struct Answer {
        const char *name;
        Bytes statusBlock;
        bool fetched;  // the announced data are fetched
        sim::TunnelFault fetch;
        int sw;
        int length;  // bytes announced
    } answers[] = {
        {"status_word", sim::SwStatusBlock(0x6A82), false, sim::TunnelFault::None, 0x6A82, 0},
        {"warning_with_length", sim::SwStatusBlock(0x6282, 3), false, sim::TunnelFault::None, 0x6282, 3},
        {"no_data", sim::DataStatusBlock(0), false, sim::TunnelFault::None, 0x9000, 0},
        {"data", sim::DataStatusBlock(4), true, sim::TunnelFault::None, 0x9000, 4},
        {"fetch_fails", sim::DataStatusBlock(4), true, sim::TunnelFault::Refused, 0xFFFF, 4},
    };
    const Bytes select = {0x00, 0xA4, 0x00, 0x0C, 0x02, 0x01, 0x01};
    struct Operation {
        const char *name;
        WireCommand first;
        int lengthFactor;  // 0: no length out-parameter
        std::function<int(int *)> run;
    } operations[] = {
        {"ICC_reset", test::ResetCommand(), 1,
         [](int *length) {
             uint8_t n = 0xCC;
             const int sw = ICC_reset(kSlot, &n, nullptr);
             *length = n;
             return sw;
         }},
        {"ICC_tsi_api", test::SendCommand(select), 1,
         [&](int *length) { return ICC_tsi_api(kSlot, 7, select.data(), length, nullptr); }},
        {"ICC_tsi_apiT0", test::SendCommand(select), 1,
         [&](int *length) { return ICC_tsi_apiT0(kSlot, 7, select.data(), length, nullptr); }},
        {"ICC_read_file", test::SendCommand({0x00, 0xB0, 0x00, 0x10, 0x04}), 0,
         [](int *) { return ICC_read_file(kSlot, 0x10, 4, nullptr); }},
        {"ICC_write_file", test::SendCommand({0x00, 0xD6, 0x00, 0x10, 0x00}), 0,
         [](int *) { return ICC_write_file(kSlot, 0x10, 0, nullptr); }},
        {"ICC_resetVB", test::ResetCommand(), 2, [](int *length) { return ICC_resetVB(kSlot, length, nullptr); }},
        {"ICC_tsi_apiVB", test::SendCommand(select), 2,
         [](int *length) {
             char text[] = "00A4000C020101";
             return ICC_tsi_apiVB(kSlot, 14, text, length, nullptr);
         }},
    };
    for (const Answer &answer : answers) {
        reader->tunnelFaults.statusBlock = sim::Always(answer.statusBlock);
        reader->tunnelFaults.fetchData = sim::Always({0x11, 0x22, 0x33, 0x44});
        reader->tunnelFaults.fetch = answer.fetch;
        for (const Operation &op : operations) {
            SCOPED_TRACE(std::string(op.name) + " " + answer.name);
            ClearWire();
            int length = -1;
            EXPECT_EQ(op.run(&length), answer.sw);
            if (op.lengthFactor != 0) {
                EXPECT_EQ(length, op.lengthFactor * answer.length);
            }
            std::vector<WireCommand> expected{op.first, test::StatusCommand()};
            if (answer.fetched)
                expected.push_back(test::FetchCommand());
            EXPECT_EQ(Wire(), expected);
        }
    }
}

// The one real wait: a failed send holds the caller for two seconds.
TEST_F(CardArguments, FailedSendWaitsTwoSecondsForReal)
{
    platform::SetSleepHook(nullptr);
    reader->tunnelFaults.send = sim::TunnelFault::Refused;
    reader->tunnelFaults.statusBlock = sim::Always(sim::SwStatusBlock(0x6F00));
    const Bytes apdu = {0x00, 0xB0, 0x00, 0x00, 0x01};
    int length = -1;
    uint8_t buffer[256];
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ICC_tsi_api(kSlot, 5, apdu.data(), &length, buffer), 0x6F00);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(2000));
    EXPECT_LT(waited, std::chrono::milliseconds(3000));
    EXPECT_TRUE(test::Sleeps().empty());
}

}  // namespace
