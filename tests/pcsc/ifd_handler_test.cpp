// SPDX-License-Identifier: BSD-3-Clause
// The IFDH entry points as pcscd calls them, over a simulated reader
// ("talven:USB1" reaches the test's drives) and the built-in simulated
// machine ("talven:sim").
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>

#include <stdarg.h>
#include <stdio.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <stdlib.h>
#include <unistd.h>

#include "pcsc/lost_reader_search.h"
#include "pcsc/pcsc_lite.h"
#include "sim/card.h"
#include "sim/card_presence.h"
#include "tests/pcsc/driver_fixture.h"

namespace {

std::mutex g_logLock;
std::vector<std::string> g_log;

std::vector<std::string> LogLines()
{
    std::lock_guard<std::mutex> guard(g_logLock);
    return g_log;
}

}  // namespace

// pcscd's log, as the driver finds it in the process.
extern "C" void log_msg(const int, const char *fmt, ...)
{
    char text[512];
    va_list args;
    va_start(args, fmt);
    vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    std::lock_guard<std::mutex> guard(g_logLock);
    g_log.emplace_back(text);
}

namespace {

using Bytes = std::vector<uint8_t>;

constexpr DWORD kLun = 0x10000;
constexpr DWORD kOtherLun = 0x20000;

char *Name(const char *text) { return const_cast<char *>(text); }

struct Transmitted {
    RESPONSECODE rc;
    Bytes response;
};

Transmitted Transmit(DWORD lun, Bytes command, DWORD capacity = MAX_BUFFER_SIZE_EXTENDED)
{
    SCARD_IO_HEADER send{SCARD_PROTOCOL_T0, 0};
    SCARD_IO_HEADER received{0, 0};
    Bytes response(MAX_BUFFER_SIZE_EXTENDED, 0xEE);
    DWORD length = capacity;
    const RESPONSECODE rc = IFDHTransmitToICC(lun, send, command.data(), static_cast<DWORD>(command.size()),
                                              response.data(), &length, &received);
    response.resize(length);
    return {rc, response};
}

Bytes PowerUp(DWORD lun, RESPONSECODE expected = IFD_SUCCESS)
{
    UCHAR atr[MAX_ATR_SIZE] = {};
    DWORD length = sizeof atr;
    EXPECT_EQ(IFDHPowerICC(lun, IFD_POWER_UP, atr, &length), expected);
    return Bytes(atr, atr + length);
}

Bytes CapabilityAtr(DWORD lun)
{
    UCHAR atr[MAX_ATR_SIZE] = {};
    DWORD length = sizeof atr;
    EXPECT_EQ(IFDHGetCapabilities(lun, TAG_IFD_ATR, &length, atr), IFD_SUCCESS);
    return Bytes(atr, atr + length);
}

Bytes WithSw(Bytes data, uint16_t sw)
{
    data.push_back(static_cast<uint8_t>(sw >> 8));
    data.push_back(static_cast<uint8_t>(sw));
    return data;
}

const Bytes kSelect0101 = {0x00, 0xA4, 0x00, 0x0C, 0x02, 0x01, 0x01};
const Bytes kSelect0103 = {0x00, 0xA4, 0x00, 0x0C, 0x02, 0x01, 0x03};

class IfdHandler : public pcsctest::DriverFixture {
protected:
    void SetUp() override
    {
        DriverFixture::SetUp();
        AddDisk(0);
        reader = AddReader(1);
        card = sim::MakeDemoCard();
        reader->InsertCard(card);
        ASSERT_EQ(IFDHCreateChannelByName(kLun, Name("talven:USB1")), IFD_SUCCESS);
    }
    void TearDown() override
    {
        IFDHCloseChannel(kLun);
        DriverFixture::TearDown();
    }

    std::shared_ptr<sim::Reader> reader;
    std::shared_ptr<sim::Card> card;
};

TEST_F(IfdHandler, PowerUpKeepsTheAtrAndPowerDownForgetsIt)
{
    EXPECT_EQ(PowerUp(kLun), card->Atr());
    EXPECT_EQ(CapabilityAtr(kLun), card->Atr());

    UCHAR atr[MAX_ATR_SIZE] = {0xAA};
    DWORD length = sizeof atr;
    EXPECT_EQ(IFDHPowerICC(kLun, IFD_POWER_DOWN, atr, &length), IFD_SUCCESS);
    EXPECT_EQ(length, 0u);
    EXPECT_TRUE(CapabilityAtr(kLun).empty());

    // A warm reset powers up again.
    card->SetAtr({0x3B, 0x00});
    length = sizeof atr;
    EXPECT_EQ(IFDHPowerICC(kLun, IFD_RESET, atr, &length), IFD_SUCCESS);
    EXPECT_EQ(Bytes(atr, atr + length), (Bytes{0x3B, 0x00}));
}

TEST_F(IfdHandler, ResetsThatBringNoUsableAtr)
{
    card->SetAtr(Bytes(MAX_ATR_SIZE + 1, 0x3B));
    EXPECT_TRUE(PowerUp(kLun, IFD_ERROR_POWER_ACTION).empty());
    EXPECT_TRUE(CapabilityAtr(kLun).empty());

    reader->InsertCard(nullptr);  // the reader refuses the reset
    EXPECT_TRUE(PowerUp(kLun, IFD_ERROR_POWER_ACTION).empty());
}

TEST_F(IfdHandler, ExchangesEndInTheStatusWord)
{
    PowerUp(kLun);
    EXPECT_EQ(Transmit(kLun, kSelect0101).response, (Bytes{0x90, 0x00}));
    const Bytes text(sim::kDemoText, sim::kDemoText + strlen(sim::kDemoText));
    const Transmitted read = Transmit(kLun, {0x00, 0xB0, 0x00, 0x00, static_cast<uint8_t>(text.size())});
    EXPECT_EQ(read.rc, IFD_SUCCESS);
    EXPECT_EQ(read.response, WithSw(text, 0x9000));
    EXPECT_EQ(Transmit(kLun, {0x00, 0xA4, 0x00, 0x0C, 0x02, 0x77, 0x77}).response, (Bytes{0x6A, 0x82}));
}

// Fewer response bytes than announced: the answer is passed on as the
// library takes it (the missing bytes as zeros), and the log says so.
TEST_F(IfdHandler, AShortAnswerIsLogged)
{
    PowerUp(kLun);
    Transmit(kLun, kSelect0101);
    const auto shortLines = [] {
        size_t n = 0;
        for (const std::string &line : LogLines())
            n += line.find("delivered 3 of the 8 response bytes it announced") != std::string::npos ? 1 : 0;
        return n;
    };
    const size_t before = shortLines();
    Transmit(kLun, {0x00, 0xB0, 0x00, 0x00, 0x08});
    EXPECT_EQ(shortLines(), before);
    reader->tunnelFaults.fetchData = sim::Always({0x44, 0x65, 0x6D});
    const Transmitted read = Transmit(kLun, {0x00, 0xB0, 0x00, 0x00, 0x08});
    EXPECT_EQ(read.rc, IFD_SUCCESS);
    EXPECT_EQ(read.response, (Bytes{0x44, 0x65, 0x6D, 0, 0, 0, 0, 0, 0x90, 0x00}));
    EXPECT_EQ(shortLines(), before + 1);
}

TEST_F(IfdHandler, Le00ReadsTheMostTheTunnelCarries)
{
    PowerUp(kLun);
    Transmit(kLun, kSelect0103);
    card->ClearReceived();
    const Transmitted read = Transmit(kLun, {0x00, 0xB0, 0x00, 0x00, 0x00});
    ASSERT_EQ(read.rc, IFD_SUCCESS);
    Bytes expected(255);
    for (size_t i = 0; i < expected.size(); ++i)
        expected[i] = static_cast<uint8_t>(i % 251);
    EXPECT_EQ(read.response, WithSw(expected, 0x9000));
    ASSERT_EQ(card->ReceivedApdus().size(), 1u);
    EXPECT_EQ(card->ReceivedApdus()[0], (Bytes{0x00, 0xB0, 0x00, 0x00, 0xFF}));
}

TEST_F(IfdHandler, CommandsTheTunnelCannotCarryNeverReachTheCard)
{
    PowerUp(kLun);
    card->ClearReceived();
    const Bytes refused[] = {
        {},
        {0x00, 0xA4, 0x00},
        {0x00, 0xB0, 0x00, 0x00, 0x00, 0x01, 0x00},  // extended Le
        Bytes(262, 0x00),
        Bytes(600, 0x00),
    };
    for (const Bytes &command : refused) {
        SCOPED_TRACE(command.size());
        const Transmitted t = Transmit(kLun, command);
        EXPECT_EQ(t.rc, IFD_NOT_SUPPORTED);
        EXPECT_TRUE(t.response.empty());
    }
    EXPECT_TRUE(card->ReceivedApdus().empty());
    // The channel still works.
    EXPECT_EQ(Transmit(kLun, kSelect0101).response, (Bytes{0x90, 0x00}));
}

TEST_F(IfdHandler, AResponseLargerThanTheBufferIsRefused)
{
    PowerUp(kLun);
    Transmit(kLun, kSelect0101);
    const Transmitted t = Transmit(kLun, {0x00, 0xB0, 0x00, 0x00, 0x10}, 17);
    EXPECT_EQ(t.rc, IFD_ERROR_INSUFFICIENT_BUFFER);
    EXPECT_TRUE(t.response.empty());
    EXPECT_EQ(Transmit(kLun, {0x00, 0xB0, 0x00, 0x00, 0x10}, 18).response.size(), 18u);
}

TEST_F(IfdHandler, PresentWhileTheReaderAnswersGoneWhenRemovedBackWhenPluggedIn)
{
    EXPECT_EQ(IFDHICCPresence(kLun), IFD_ICC_PRESENT);
    PowerUp(kLun);
    reader->unreachable = true;  // unplugged: the open handle reaches nothing
    world.Detach(1);
    EXPECT_EQ(IFDHICCPresence(kLun), IFD_NO_SUCH_DEVICE);
    EXPECT_TRUE(CapabilityAtr(kLun).empty());
    EXPECT_EQ(Transmit(kLun, kSelect0101).rc, IFD_NO_SUCH_DEVICE);
    PowerUp(kLun, IFD_NO_SUCH_DEVICE);
    EXPECT_EQ(IFDHICCPresence(kLun), IFD_NO_SUCH_DEVICE);  // still not there
    EXPECT_EQ(IFDHICCPresence(kOtherLun), IFD_NO_SUCH_DEVICE);

    // Plugged in again (a new device at the same place): present, a new card.
    auto again = AddReader(1);
    auto newCard = sim::MakeDemoCard();
    newCard->SetAtr({0x3B, 0x01, 0x77});
    again->InsertCard(newCard);
    EXPECT_EQ(IFDHICCPresence(kLun), IFD_ICC_PRESENT);
    EXPECT_EQ(PowerUp(kLun), (Bytes{0x3B, 0x01, 0x77}));
    EXPECT_EQ(Transmit(kLun, kSelect0101).response, (Bytes{0x90, 0x00}));
}

TEST_F(IfdHandler, ALostReaderIsSearchedForOnlyWhenTheDevicesChange)
{
    AddDisk(2);  // a plain disk beside the reader: every search asks it
    EXPECT_EQ(IFDHICCPresence(kLun), IFD_ICC_PRESENT);
    reader->unreachable = true;
    world.Detach(1);
    EXPECT_EQ(IFDHICCPresence(kLun), IFD_NO_SUCH_DEVICE);  // gone
    const int opensWhenLost = DriveOpens();
    for (int poll = 0; poll < 50; ++poll)
        EXPECT_EQ(IFDHICCPresence(kLun), IFD_NO_SUCH_DEVICE);
    // One search right after the loss; pcscd's polls come faster than the
    // back-off's first pause on any machine this runs on, so no more.
    EXPECT_LE(DriveOpens() - opensWhenLost, 2) << "searches while nothing changed";
    // Another device comes and goes: each change is looked at once.
    AddDisk(3);
    EXPECT_EQ(IFDHICCPresence(kLun), IFD_NO_SUCH_DEVICE);
    const int afterChange = DriveOpens();
    EXPECT_GT(afterChange, opensWhenLost);
    EXPECT_EQ(IFDHICCPresence(kLun), IFD_NO_SUCH_DEVICE);
    EXPECT_EQ(DriveOpens(), afterChange);
    // The reader plugged in again is found at the next poll.
    AddReader(1);
    EXPECT_EQ(IFDHICCPresence(kLun), IFD_ICC_PRESENT);
}

TEST(LostReaderSearch, BacksOffUnlessTheDevicesChange)
{
    using pcsc::LostReaderSearch;
    LostReaderSearch search;
    search.Start(1000);
    const struct {
        uint64_t now;
        bool known;
        uint64_t fingerprint;
        bool due;
        const char *what;
    } steps[] = {
        {1000, true, 7, true, "right after the loss"},
        {1100, true, 7, false, "nothing changed, within the first pause"},
        {1399, true, 7, false, "still within it"},
        {1400, true, 7, true, "the first pause is over"},
        {2000, true, 7, false, "the pause doubled to 800 ms"},
        {2200, true, 7, true, "after 800 ms"},
        {2300, true, 8, true, "the devices changed"},
        {2400, true, 8, false, "the pause starts afresh"},
        {2700, true, 8, true, ""},
        {3400, false, 0, false, "unknown: the back-off alone"},
        {3500, false, 0, true, "800 ms after the last"},
        {5000, false, 0, false, "1.6 s pause"},
        {5100, false, 0, true, ""},
    };
    for (const auto &s : steps)
        EXPECT_EQ(search.Due(s.now, s.known, s.fingerprint), s.due) << "at " << s.now << ": " << s.what;
    // The pause stops growing at the longest.
    uint64_t now = 10000;
    for (int i = 0; i < 20; ++i) {
        while (!search.Due(now, false, 0))
            now += 100;
    }
    EXPECT_FALSE(search.Due(now + LostReaderSearch::kLongestPauseMs - 100, false, 0));
    EXPECT_TRUE(search.Due(now + LostReaderSearch::kLongestPauseMs, false, 0));
}

TEST_F(IfdHandler, PresenceFollowsTheIdentityAnswer)
{
    struct Case {
        sim::IdentityAnswer answer;
        RESPONSECODE presence;
    };
    const Case cases[] = {
        {sim::IdentityAnswer::Rejected, IFD_COMMUNICATION_ERROR},  // there, but failing: pcscd asks again
        {sim::IdentityAnswer::Other, IFD_NO_SUCH_DEVICE},          // another device now
        {sim::IdentityAnswer::ReaderId, IFD_ICC_PRESENT},
    };
    for (const Case &c : cases) {
        reader->identityAnswer = c.answer;
        EXPECT_EQ(IFDHICCPresence(kLun), c.presence);
    }
    // The checks never reached the card.
    EXPECT_TRUE(card->ReceivedApdus().empty());
}

TEST_F(IfdHandler, Capabilities)
{
    struct Case {
        DWORD tag;
        UCHAR value;
    };
    const Case cases[] = {
        {TAG_IFD_SLOTS_NUMBER, 1},
        {TAG_IFD_SIMULTANEOUS_ACCESS, 19},
        {TAG_IFD_THREAD_SAFE, 1},
        {TAG_IFD_SLOT_THREAD_SAFE, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tag);
        UCHAR value[8] = {0xEE};
        DWORD length = sizeof value;
        EXPECT_EQ(IFDHGetCapabilities(kLun, c.tag, &length, value), IFD_SUCCESS);
        EXPECT_EQ(length, 1u);
        EXPECT_EQ(value[0], c.value);
    }
    // Texts without the INQUIRY padding, each with its terminator; the
    // serial number of a reader sysfs cannot place is its INQUIRY identity.
    struct Text {
        DWORD tag;
        std::string value;
    };
    const Text texts[] = {
        {SCARD_ATTR_VENDOR_NAME, std::string("SIMREAD", 8)},
        {SCARD_ATTR_VENDOR_IFD_TYPE, std::string("Card reader", 12)},
        {SCARD_ATTR_VENDOR_IFD_SERIAL_NO, std::string("SIMREAD Card reader 2.10", 25)},
    };
    UCHAR value[32] = {};
    DWORD length = sizeof value;
    for (const Text &t : texts) {
        SCOPED_TRACE(t.tag);
        length = sizeof value;
        ASSERT_EQ(IFDHGetCapabilities(kLun, t.tag, &length, value), IFD_SUCCESS);
        EXPECT_EQ(std::string(reinterpret_cast<char *>(value), length), t.value);
        length = static_cast<DWORD>(t.value.size() - 1);  // no room for the terminator
        EXPECT_EQ(IFDHGetCapabilities(kLun, t.tag, &length, value), IFD_ERROR_INSUFFICIENT_BUFFER);
    }
    // 32-bit numbers in the machine's byte order: the version (its value
    // against --version: tests/pcsc/clients.sh), the largest command, the
    // reader's number as its channel.
    struct Word {
        DWORD tag;
        uint32_t value;
    };
    const Word words[] = {
        {SCARD_ATTR_VENDOR_IFD_VERSION, TALVEN_PCSC_IFD_VERSION},
        {SCARD_ATTR_MAXINPUT, 261},
        {SCARD_ATTR_CHANNEL_ID, 1},
    };
    for (const Word &w : words) {
        SCOPED_TRACE(w.tag);
        length = sizeof value;
        ASSERT_EQ(IFDHGetCapabilities(kLun, w.tag, &length, value), IFD_SUCCESS);
        ASSERT_EQ(length, 4u);
        uint32_t got = 0;
        std::memcpy(&got, value, sizeof got);
        EXPECT_EQ(got, w.value);
        length = 3;
        EXPECT_EQ(IFDHGetCapabilities(kLun, w.tag, &length, value), IFD_ERROR_INSUFFICIENT_BUFFER);
    }
    length = sizeof value;
    EXPECT_EQ(IFDHGetCapabilities(kLun, TAG_IFD_POLLING_THREAD_WITH_TIMEOUT, &length, value), IFD_ERROR_TAG);
    EXPECT_EQ(IFDHSetCapabilities(kLun, TAG_IFD_ATR, 1, value), IFD_ERROR_TAG);

    PowerUp(kLun);
    length = 2;  // shorter than the ATR
    EXPECT_EQ(IFDHGetCapabilities(kLun, SCARD_ATTR_ATR_STRING, &length, value), IFD_ERROR_INSUFFICIENT_BUFFER);
}

TEST_F(IfdHandler, ProtocolsAndControlCodes)
{
    EXPECT_EQ(IFDHSetProtocolParameters(kLun, SCARD_PROTOCOL_T0, 0, 0, 0, 0), IFD_SUCCESS);
    EXPECT_EQ(IFDHSetProtocolParameters(kLun, SCARD_PROTOCOL_T1, IFD_NEGOTIATE_PTS1, 0x11, 0, 0), IFD_SUCCESS);
    EXPECT_EQ(IFDHSetProtocolParameters(kLun, SCARD_PROTOCOL_T15, 0, 0, 0, 0), IFD_PROTOCOL_NOT_SUPPORTED);

    UCHAR in[4] = {1, 2, 3, 4};
    UCHAR out[16];
    DWORD returned = 99;
    EXPECT_EQ(IFDHControl(kLun, CM_IOCTL_GET_FEATURE_REQUEST, nullptr, 0, out, sizeof out, &returned), IFD_SUCCESS);
    EXPECT_EQ(returned, 0u);
    returned = 99;
    EXPECT_EQ(IFDHControl(kLun, SCARD_CTL_CODE(1), in, sizeof in, out, sizeof out, &returned), IFD_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(returned, 0u);
}

TEST_F(IfdHandler, ChannelsThatCannotBeOpened)
{
    EXPECT_EQ(IFDHCreateChannelByName(kOtherLun, Name("talven:USB1")), IFD_COMMUNICATION_ERROR);  // has one
    EXPECT_EQ(IFDHCreateChannelByName(kOtherLun, Name("talven:USB2")), IFD_NO_SUCH_DEVICE);       // not attached
    EXPECT_EQ(IFDHCreateChannelByName(kOtherLun, Name("/dev/ttyS0")), IFD_NO_SUCH_DEVICE);
    EXPECT_EQ(IFDHCreateChannelByName(kOtherLun, nullptr), IFD_NO_SUCH_DEVICE);
    EXPECT_EQ(IFDHCreateChannelByName(kOtherLun, Name("talven:sim")), IFD_COMMUNICATION_ERROR);  // real readers here
    EXPECT_EQ(IFDHCreateChannel(kOtherLun, 0), IFD_NO_SUCH_DEVICE);
    EXPECT_EQ(IFDHCloseChannel(kOtherLun), IFD_NO_SUCH_DEVICE);
    // The refusals left the open channel alone.
    EXPECT_EQ(IFDHICCPresence(kLun), IFD_ICC_PRESENT);
}

TEST_F(IfdHandler, ChannelNumbersNameReaders)
{
    AddReader(2)->InsertCard(sim::MakeDemoCard());
    ASSERT_EQ(IFDHCreateChannel(kOtherLun, 2), IFD_SUCCESS);
    EXPECT_FALSE(PowerUp(kOtherLun).empty());
    EXPECT_EQ(IFDHCloseChannel(kOtherLun), IFD_SUCCESS);
}

// pcscd runs each reader's polling and its clients' exchanges on threads of
// their own (the driver says it is thread safe): exchanges on two readers
// and presence checks on both, all at once, each get their own answers.
TEST_F(IfdHandler, ReadersRunSideBySide)
{
    auto second = AddReader(2);
    auto secondCard = std::make_shared<sim::Card>();
    secondCard->AddFile(0x0101, Bytes(40, 0x5A));
    second->InsertCard(secondCard);
    ASSERT_EQ(IFDHCreateChannelByName(kOtherLun, Name("talven:USB2")), IFD_SUCCESS);
    PowerUp(kLun);
    PowerUp(kOtherLun);

    const Bytes text(sim::kDemoText, sim::kDemoText + 40);
    std::atomic<int> wrong{0};
    std::atomic<bool> done{false};
    auto exchanges = [&](DWORD lun, const Bytes &expected) {
        for (int i = 0; i < 200; ++i) {
            if (Transmit(lun, kSelect0101).response != Bytes{0x90, 0x00} ||
                Transmit(lun, {0x00, 0xB0, 0x00, 0x00, 40}).response != WithSw(expected, 0x9000))
                ++wrong;
        }
    };
    std::thread presence([&] {
        while (!done) {
            if (IFDHICCPresence(kLun) != IFD_ICC_PRESENT || IFDHICCPresence(kOtherLun) != IFD_ICC_PRESENT)
                ++wrong;
            // Polls as pcscd does; a busy loop starves the exchanges under valgrind's one-at-a-time threads.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    std::thread first(exchanges, kLun, text);
    std::thread other(exchanges, kOtherLun, Bytes(40, 0x5A));
    first.join();
    other.join();
    done = true;
    presence.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(IFDHCloseChannel(kOtherLun), IFD_SUCCESS);
}

TEST_F(IfdHandler, NoCardDataInTheLog)
{
    PowerUp(kLun);
    const Bytes secret = {0x00, 0xD6, 0x00, 0x00, 0x08, 0x4B, 0x45, 0x59, 0x31, 0xC3, 0xA5, 0x5A, 0x96};
    Transmit(kLun, kSelect0101);
    Transmit(kLun, secret);
    Transmit(kLun, {0x00, 0xB0, 0x00, 0x00, 0x08});
    Transmit(kLun, Bytes(300, 0x4B));
    const std::vector<std::string> lines = LogLines();
    ASSERT_FALSE(lines.empty());
    for (const std::string &line : lines) {
        SCOPED_TRACE(line);
        for (const char *fragment : {"KEY1", "4B 45 59", "4B4559", "4b4559", "C3A55A", "C3 A5 5A", "c3a55a"})
            EXPECT_EQ(line.find(fragment), std::string::npos);
    }
}

// The built-in machine of talven:sim, with nothing of the test's.
TEST(IfdSimulated, TheDemoCardInProcess)
{
    ASSERT_EQ(IFDHCreateChannelByName(kLun, Name("talven:sim")), IFD_SUCCESS);
    EXPECT_EQ(IFDHCreateChannelByName(kOtherLun, Name("talven:sim")), IFD_COMMUNICATION_ERROR);
    EXPECT_EQ(IFDHCreateChannelByName(kOtherLun, Name("talven:USB1")), IFD_COMMUNICATION_ERROR);
    EXPECT_EQ(IFDHICCPresence(kLun), IFD_ICC_PRESENT);
    EXPECT_EQ(PowerUp(kLun), sim::MakeDemoCard()->Atr());
    EXPECT_EQ(Transmit(kLun, kSelect0101).response, (Bytes{0x90, 0x00}));
    const Bytes text(sim::kDemoText, sim::kDemoText + strlen(sim::kDemoText));
    EXPECT_EQ(Transmit(kLun, {0x00, 0xB0, 0x00, 0x00, static_cast<uint8_t>(text.size())}).response,
              WithSw(text, 0x9000));
    EXPECT_EQ(IFDHCloseChannel(kLun), IFD_SUCCESS);
    // Reopened, the machine is made afresh.
    ASSERT_EQ(IFDHCreateChannelByName(kLun, Name("talven:sim")), IFD_SUCCESS);
    EXPECT_EQ(PowerUp(kLun), sim::MakeDemoCard()->Atr());
    EXPECT_EQ(IFDHCloseChannel(kLun), IFD_SUCCESS);
}

// Several simulated readers, each with its own card, whose cards come and
// go with the removal files of TALVEN_SIM_DIR.
TEST(IfdSimulated, ReadersOfTheirOwnWhoseCardsComeAndGo)
{
    char dir[] = "/tmp/talven-ifd-presence-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    setenv(sim::kPresenceDirVariable, dir, 1);
    constexpr DWORD kThirdLun = 0x30000;
    ASSERT_EQ(IFDHCreateChannelByName(kLun, Name("talven:sim")), IFD_SUCCESS);
    ASSERT_EQ(IFDHCreateChannelByName(kOtherLun, Name("talven:sim2")), IFD_SUCCESS);
    ASSERT_EQ(IFDHCreateChannelByName(kThirdLun, Name("talven:sim19")), IFD_SUCCESS);
    EXPECT_EQ(IFDHCreateChannelByName(0x40000, Name("talven:sim1")), IFD_COMMUNICATION_ERROR);  // the same reader
    for (const DWORD lun : {kLun, kOtherLun, kThirdLun})
        EXPECT_EQ(PowerUp(lun), sim::MakeDemoCard()->Atr());

    // Each card is its own: an update on reader 2 is not on reader 1.
    ASSERT_EQ(Transmit(kOtherLun, kSelect0101).response, (Bytes{0x90, 0x00}));
    EXPECT_EQ(Transmit(kOtherLun, {0x00, 0xD6, 0x00, 0x00, 0x02, 'X', 'Y'}).response, (Bytes{0x90, 0x00}));
    ASSERT_EQ(Transmit(kLun, kSelect0101).response, (Bytes{0x90, 0x00}));
    EXPECT_EQ(Transmit(kLun, {0x00, 0xB0, 0x00, 0x00, 0x02}).response, (Bytes{'D', 'e', 0x90, 0x00}));
    EXPECT_EQ(Transmit(kOtherLun, {0x00, 0xB0, 0x00, 0x00, 0x02}).response, (Bytes{'X', 'Y', 0x90, 0x00}));

    // Reader 2's card out: only reader 2 reports it, and its ATR is gone.
    std::string error;
    ASSERT_TRUE(sim::SetCardInserted(dir, "USB2", false, &error)) << error;
    EXPECT_EQ(IFDHICCPresence(kOtherLun), IFD_ICC_NOT_PRESENT);
    EXPECT_EQ(IFDHICCPresence(kLun), IFD_ICC_PRESENT);
    EXPECT_EQ(IFDHICCPresence(kThirdLun), IFD_ICC_PRESENT);
    DWORD length = MAX_ATR_SIZE;
    UCHAR atr[MAX_ATR_SIZE];
    EXPECT_EQ(IFDHGetCapabilities(kOtherLun, TAG_IFD_ATR, &length, atr), IFD_SUCCESS);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(Transmit(kOtherLun, kSelect0101).rc, IFD_ICC_NOT_PRESENT);
    length = MAX_ATR_SIZE;
    EXPECT_EQ(IFDHPowerICC(kOtherLun, IFD_POWER_UP, atr, &length), IFD_ICC_NOT_PRESENT);

    // Back in: present, powered up as a new card (nothing selected), its files kept.
    ASSERT_TRUE(sim::SetCardInserted(dir, "USB2", true, &error)) << error;
    EXPECT_EQ(IFDHICCPresence(kOtherLun), IFD_ICC_PRESENT);
    EXPECT_EQ(PowerUp(kOtherLun), sim::MakeDemoCard()->Atr());
    EXPECT_EQ(Transmit(kOtherLun, {0x00, 0xB0, 0x00, 0x00, 0x02}).response, (Bytes{0x69, 0x86}));
    ASSERT_EQ(Transmit(kOtherLun, kSelect0101).response, (Bytes{0x90, 0x00}));
    EXPECT_EQ(Transmit(kOtherLun, {0x00, 0xB0, 0x00, 0x00, 0x02}).response, (Bytes{'X', 'Y', 0x90, 0x00}));

    // Reader 2 unplugged: gone to pcscd; plugged in again, the changed
    // devices make the next poll look for it at once, and it is back.
    ASSERT_TRUE(sim::SetReaderPlugged(dir, "USB2", false, &error)) << error;
    EXPECT_EQ(IFDHICCPresence(kOtherLun), IFD_NO_SUCH_DEVICE);
    EXPECT_EQ(IFDHICCPresence(kLun), IFD_ICC_PRESENT);
    ASSERT_TRUE(sim::SetReaderPlugged(dir, "USB2", true, &error)) << error;
    EXPECT_EQ(IFDHICCPresence(kOtherLun), IFD_ICC_PRESENT);
    EXPECT_EQ(PowerUp(kOtherLun), sim::MakeDemoCard()->Atr());

    for (const DWORD lun : {kLun, kOtherLun, kThirdLun})
        EXPECT_EQ(IFDHCloseChannel(lun), IFD_SUCCESS);
    unsetenv(sim::kPresenceDirVariable);
    rmdir(dir);
}

}  // namespace
