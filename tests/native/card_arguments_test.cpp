// Card operations on arguments outside the usual: slot numbers, APDU
// lengths, null pointers, the pause after a failed send.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstring>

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
        size_t readable;   // bytes of APDU the caller provides
        size_t sent;       // bytes of it that must reach the data block
    } cases[] = {
        {-1, 0, 0}, {INT_MIN, 0, 0}, {0, 0, 0}, {512, 512, 512}, {513, 512, 512}, {600, 512, 512},
        {INT_MAX, 512, 512},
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
        EXPECT_EQ(Wire(), (std::vector<WireCommand>{test::SendCommand(Bytes(apdu.begin(), apdu.begin() + c.sent),
                                                                      c.length),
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

TEST_F(CardArguments, NullPointersAreRefused)
{
    const Bytes apdu = {0x00, 0xB0, 0x00, 0x00, 0x01};
    uint8_t byteLength = 0xCC;
    int length = -1;
    uint8_t buffer[256];
    char text[600];
    char command[] = "00B0000001";
    EXPECT_EQ(ICC_reset(kSlot, nullptr, buffer), 0xFFFF);
    EXPECT_EQ(ICC_reset(kSlot, &byteLength, nullptr), 0xFFFF);
    EXPECT_EQ(byteLength, 0);
    EXPECT_EQ(ICC_tsi_api(kSlot, 5, apdu.data(), nullptr, buffer), 0xFFFF);
    EXPECT_EQ(ICC_tsi_api(kSlot, 5, apdu.data(), &length, nullptr), 0xFFFF);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(ICC_tsi_api(kSlot, 5, nullptr, &length, buffer), 0xFFFF);
    EXPECT_EQ(ICC_resetVB(kSlot, nullptr, text), 0xFFFF);
    length = -1;
    EXPECT_EQ(ICC_resetVB(kSlot, &length, nullptr), 0xFFFF);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(ICC_tsi_apiVB(kSlot, 10, command, nullptr, text), 0xFFFF);
    EXPECT_EQ(ICC_tsi_apiVB(kSlot, 10, command, &length, nullptr), 0xFFFF);
    EXPECT_EQ(ICC_tsi_apiVB(kSlot, 10, nullptr, &length, text), 0xFFFF);
    EXPECT_STREQ(command, "00B0000001");
    EXPECT_TRUE(Wire().empty());

    // A null APDU with nothing to read is no fault: the block goes out empty.
    EXPECT_EQ(ICC_tsi_api(kSlot, 0, nullptr, &length, buffer), 0x6700);
    EXPECT_EQ(Wire(), (std::vector<WireCommand>{test::SendCommand({}, 0), test::StatusCommand()}));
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

} // namespace
