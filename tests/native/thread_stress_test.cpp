// SPDX-License-Identifier: BSD-3-Clause
// Many threads on the reader slots at once: exchanges on one slot from
// eight threads while others close and reopen it, open and close a second
// reader, and switch the open mode. Every answer a thread receives must be
// its own, and no vendor command of one exchange may meet another's or an
// enumeration's on the wire.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "sim/card.h"
#include "sim/reader.h"
#include "tests/native/sim_fixture.h"

namespace {

using sim::Bytes;

// Exchanges per thread: TALVEN_STRESS_EXCHANGES when set; fewer under
// valgrind, which runs one thread at a time.
int ExchangesPerThread() { return test::RepeatCount("TALVEN_STRESS_EXCHANGES", 2000, 100); }

// A reader that watches its own wire: once a TUNNEL_SEND is taken, the next
// command must be the TUNNEL_STATUS of the same exchange, and after a status
// that announces data, its TUNNEL_FETCH. Anything else in between (another
// exchange, an identity command of an enumeration) is counted.
class WatchedReader : public sim::Reader {
public:
    int Interleaved() const { return interleaved_.load(); }

protected:
    // Runs with the device lock held, so the commands come here one by one.
    sim::Outcome Handle(const uint8_t *cdb, size_t cdbLength, uint8_t direction, uint8_t *data,
                        uint32_t dataLength) override
    {
        const bool tunnel = cdbLength == 12 && cdb[0] == sim::kTunnelOpcode;
        const uint8_t sub = tunnel ? cdb[1] : 0;
        if (expecting_ != 0 && sub != expecting_)
            ++interleaved_;
        const sim::Outcome outcome = Reader::Handle(cdb, cdbLength, direction, data, dataLength);
        const bool done = outcome.reached && outcome.status == 0;
        expecting_ = 0;
        if (done && sub == sim::kTunnelSend)
            expecting_ = sim::kTunnelStatus;
        else if (done && sub == sim::kTunnelStatus && data != nullptr && dataLength >= 7 && data[0] != 0 &&
                 data[1] == 0x55 && data[2] == 0xAA && data[3] == 0x55 && data[4] == 0xAA)
            expecting_ = sim::kTunnelFetch;
        return outcome;
    }

private:
    uint8_t expecting_ = 0;
    std::atomic<int> interleaved_{0};
};

// The card answers every APDU with the APDU itself, after a prefix that
// tells the two readers apart, and 90 00.
std::shared_ptr<sim::Card> EchoCard(Bytes prefix)
{
    auto card = std::make_shared<sim::Card>();
    card->SetApduHook([prefix](const Bytes &apdu) -> std::optional<Bytes> {
        Bytes answer = prefix;
        answer.insert(answer.end(), apdu.begin(), apdu.end());
        answer.push_back(0x90);
        answer.push_back(0x00);
        return answer;
    });
    return card;
}

// An APDU that names its thread and its exchange, 5 to 204 bytes long.
Bytes TaggedApdu(int thread, int exchange)
{
    Bytes apdu = {0x80, 0xCA, static_cast<uint8_t>(thread), static_cast<uint8_t>(exchange >> 8),
                  static_cast<uint8_t>(exchange)};
    const size_t extra = static_cast<size_t>((exchange * 37 + thread * 11) % 200);
    for (size_t i = 0; i < extra; ++i)
        apdu.push_back(static_cast<uint8_t>(thread * 16 + i));
    return apdu;
}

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

enum class Route { Bytes, BytesT0, Text };

// One exchange through one of the export families; the response as bytes.
int Exchange(Route route, int slot, const Bytes &apdu, Bytes *response, int *length)
{
    if (route == Route::Text) {
        std::string command = Hex(apdu);
        char text[512] = {};
        const int sw = ICC_tsi_apiVB(slot, static_cast<int>(command.size()), &command[0], length, text);
        const size_t chars = std::strlen(text);
        response->clear();
        for (size_t i = 0; i + 1 < chars; i += 2)
            response->push_back(static_cast<uint8_t>(std::stoi(std::string(text + i, 2), nullptr, 16)));
        if (*length >= 0)
            *length /= 2;
        return sw;
    }
    unsigned char buffer[256] = {};
    const int sw = (route == Route::Bytes ? ICC_tsi_api : ICC_tsi_apiT0)(slot, static_cast<int>(apdu.size()),
                                                                         apdu.data(), length, buffer);
    response->assign(buffer, buffer + (*length > 0 && *length <= 255 ? *length : 0));
    return sw;
}

// What went wrong, kept for the report at the end (threads do not assert).
class Faults {
public:
    void Add(const std::string &what)
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (first_.size() < 10)
            first_.push_back(what);
        ++count_;
    }
    int Count() const
    {
        std::lock_guard<std::mutex> guard(lock_);
        return count_;
    }
    std::string Text() const
    {
        std::lock_guard<std::mutex> guard(lock_);
        std::string all;
        for (const std::string &f : first_)
            all += f + "\n";
        return all;
    }

private:
    mutable std::mutex lock_;
    std::vector<std::string> first_;
    int count_ = 0;
};

std::atomic<unsigned> g_pauses{0};
void CountPause(DWORD) { ++g_pauses; }

class ThreadStress : public test::SimFixture {};

TEST_F(ThreadStress, EveryThreadGetsOnlyItsOwnAnswers)
{
    // Exchanges on a closed slot end after the pause; it is counted, not waited.
    platform::SetSleepHook(CountPause);
    g_pauses = 0;
    auto first = std::make_shared<WatchedReader>();
    auto second = std::make_shared<WatchedReader>();
    first->InsertCard(EchoCard({}));
    second->InsertCard(EchoCard({0xB2}));
    world.Attach(0, first);
    world.Attach(1, second);
    ASSERT_EQ(CT_open("USB1", 1, 0), 1);
    ASSERT_EQ(CT_open("USB2", 0, 0), 2);

    constexpr int kExchangeThreads = 8;
    constexpr int kSecondSlotThreads = 2;
    const int exchanges = ExchangesPerThread();
    Faults faults;
    std::atomic<int> running{kExchangeThreads + kSecondSlotThreads};
    std::atomic<int> answered{0}, failed{0}, reopened{0}, toggled{0};

    auto exchanger = [&](int thread, int slot, Bytes prefix) {
        const Route route = static_cast<Route>(thread % 3);
        for (int i = 0; i < exchanges; ++i) {
            const Bytes apdu = TaggedApdu(thread, i);
            Bytes expected = prefix;
            expected.insert(expected.end(), apdu.begin(), apdu.end());
            Bytes response;
            int length = -1;
            const int sw = Exchange(route, slot, apdu, &response, &length);
            if (sw == 0x9000 && response == expected && length == static_cast<int>(expected.size())) {
                ++answered;
            } else if (sw == 0xFFFF && length == 0) {
                ++failed;  // the slot was closed at that moment
            } else {
                std::ostringstream what;
                what << "thread " << thread << " exchange " << i << ": sw " << std::hex << sw << std::dec << " length "
                     << length << " got " << Hex(response) << " expected " << Hex(expected);
                faults.Add(what.str());
            }
        }
        --running;
    };

    std::vector<std::thread> threads;
    for (int t = 0; t < kExchangeThreads; ++t)
        threads.emplace_back(exchanger, t, 1, Bytes{});
    for (int t = 0; t < kSecondSlotThreads; ++t)
        threads.emplace_back(exchanger, kExchangeThreads + t, 2, Bytes{0xB2});

    // Closing and reopening slot 1; its reopening enumerates both readers
    // while slot 2 exchanges.
    threads.emplace_back([&] {
        while (running.load() > 0) {
            CT_close(1);
            std::this_thread::yield();
            const int slot = CT_open("USB1", 1, 0);
            if (slot != 1 && slot != -1)
                faults.Add("CT_open USB1 gave " + std::to_string(slot));
            ++reopened;
            // Some answered exchanges between closings, however fast the
            // failing ones on the closed slot run through.
            const int until = answered.load() + 100;
            while (running.load() > 0 && answered.load() < until)
                std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
    });
    // Opening the second reader again and again: already open, or (after
    // the close every eighth round) filled afresh.
    threads.emplace_back([&] {
        int round = 0;
        while (running.load() > 0) {
            if (++round % 8 == 0)
                CT_close(2);
            const int slot = CT_open("USB2", 0, 0);
            if (slot != 2)
                faults.Add("CT_open USB2 gave " + std::to_string(slot));
            // There is no third reader: every try enumerates both readers
            // while they exchange, and fails.
            const int none = CT_open("USB3", 0, 0);
            if (none != -1)
                faults.Add("CT_open USB3 gave " + std::to_string(none));
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    });
    // Switching slot 1 between share and private while it is used.
    threads.emplace_back([&] {
        while (running.load() > 0) {
            SetUsbOpenMode(1, 0);
            const int mode = GetUsbOpenMode(1);
            if (mode != 1 && mode != 2 && mode != 16)
                faults.Add("GetUsbOpenMode gave " + std::to_string(mode));
            ++toggled;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    for (std::thread &t : threads)
        t.join();

    EXPECT_EQ(faults.Count(), 0) << faults.Text();
    EXPECT_EQ(answered + failed, (kExchangeThreads + kSecondSlotThreads) * exchanges);
    EXPECT_GT(answered.load(), 0);
    EXPECT_EQ(first->Interleaved(), 0);
    EXPECT_EQ(second->Interleaved(), 0);
    // Every failure was an exchange on the closed slot, which pauses once.
    EXPECT_EQ(g_pauses.load(), static_cast<unsigned>(failed.load()));
    RecordProperty("answered", answered.load());
    RecordProperty("failed_on_closed_slot", failed.load());
    RecordProperty("reopened", reopened.load());
    std::printf("exchanges: %d answered, %d on a closed slot; %d reopenings, %d mode switches\n", answered.load(),
                failed.load(), reopened.load(), toggled.load());
}

}  // namespace
