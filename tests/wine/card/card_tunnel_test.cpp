// SPDX-License-Identifier: BSD-3-Clause
// The card exports of the built DLL, byte and text forms, against a
// simulated reader and card on drives served through its import table.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "sim/card.h"
#include "tests/wine/harness/harness.h"

namespace {

using sim::Bytes;

using ResetFn = int(__stdcall *)(int, unsigned char *, unsigned char *);
using ExchangeFn = int(__stdcall *)(int, int, const unsigned char *, int *, unsigned char *);
using FileFn = int(__stdcall *)(int, int, int, unsigned char *);
using ResetTextFn = int(__stdcall *)(int, int *, char *);
using ExchangeTextFn = int(__stdcall *)(int, int, char *, int *, char *);
using OpenFn = int(__stdcall *)(const char *, int, int);
using CloseFn = int(__stdcall *)(int);
using PresentFn = int(__stdcall *)(int);

class WineCard : public ::testing::Test {
protected:
    void SetUp() override
    {
        talven = harness::LoadTalven();
        ASSERT_NE(talven, nullptr);
        open = harness::Export<OpenFn>(talven, "CT_open");
        close = harness::Export<CloseFn>(talven, "CT_close");
        reset = harness::Export<ResetFn>(talven, "ICC_reset");
        exchange = harness::Export<ExchangeFn>(talven, "ICC_tsi_api");
        exchangeT0 = harness::Export<ExchangeFn>(talven, "ICC_tsi_apiT0");
        readFile = harness::Export<FileFn>(talven, "ICC_read_file");
        writeFile = harness::Export<FileFn>(talven, "ICC_write_file");
        present = harness::Export<PresentFn>(talven, "ICC_present");
        resetText = harness::Export<ResetTextFn>(talven, "ICC_resetVB");
        exchangeText = harness::Export<ExchangeTextFn>(talven, "ICC_tsi_apiVB");
        exchangeTextT0 = harness::Export<ExchangeTextFn>(talven, "ICC_tsi_apiT0VB");
        ASSERT_TRUE(open && close && reset && exchange && exchangeT0 && readFile && writeFile && present && resetText &&
                    exchangeText && exchangeTextT0);

        world.Attach(0, std::make_shared<sim::Disk>());
        reader = std::make_shared<sim::Reader>();
        card = sim::MakeDemoCard();
        reader->InsertCard(card);
        world.Attach(3, reader);
        hooks = std::make_unique<harness::DriveHooks>(talven, world);
        ASSERT_TRUE(hooks->Installed());
        ASSERT_EQ(open("USB1", 1, 0), 1);
        reader->ClearLog();
    }
    void TearDown() override
    {
        if (close)
            close(1);
        if (hooks) {
            EXPECT_EQ(hooks->Server().OpenCount(), 0);
            EXPECT_EQ(hooks->RefusedDeviceOpens(), 0);
        }
        hooks.reset();
    }

    // ICC_tsi_apiVB on a text, giving the status word and the answer text.
    int Text(ExchangeTextFn fn, std::string command, std::string *answer)
    {
        char response[600];
        std::memset(response, 'z', sizeof response);
        int length = -1;
        const int sw = fn(1, static_cast<int>(command.size()), command.data(), &length, response);
        *answer = response;
        EXPECT_EQ(static_cast<size_t>(length), answer->size());
        return sw;
    }

    HMODULE talven = nullptr;
    OpenFn open = nullptr;
    CloseFn close = nullptr;
    ResetFn reset = nullptr;
    ExchangeFn exchange = nullptr;
    ExchangeFn exchangeT0 = nullptr;
    FileFn readFile = nullptr;
    FileFn writeFile = nullptr;
    PresentFn present = nullptr;
    ResetTextFn resetText = nullptr;
    ExchangeTextFn exchangeText = nullptr;
    ExchangeTextFn exchangeTextT0 = nullptr;

    sim::World world;
    std::shared_ptr<sim::Reader> reader;
    std::shared_ptr<sim::Card> card;
    std::unique_ptr<harness::DriveHooks> hooks;
};

TEST_F(WineCard, ResetGivesTheAtr)
{
    unsigned char length[4] = {0xCC, 0xCC, 0xCC, 0xCC};
    unsigned char atr[256] = {};
    EXPECT_EQ(reset(1, length, atr), 0x9000);
    EXPECT_EQ(Bytes(length, length + 4), (Bytes{4, 0xCC, 0xCC, 0xCC}));  // one byte written
    EXPECT_EQ(Bytes(atr, atr + 5), (Bytes{0x3B, 0x02, 0x14, 0x50, 0x00}));

    int textLength = 0x7FFFFFFF;
    char text[600];
    EXPECT_EQ(resetText(1, &textLength, text), 0x9000);
    EXPECT_STREQ(text, "3B021450");
    EXPECT_EQ(textLength, 8);

    // RESET, STATUS, FETCH: the exact command blocks.
    const auto log = reader->Log();
    ASSERT_EQ(log.size(), 6u);
    const uint8_t subs[] = {1, 3, 4};
    for (size_t i = 0; i < 3; ++i) {
        Bytes cdb(12, 0);
        cdb[0] = 0xFE;
        cdb[1] = subs[i];
        EXPECT_EQ(log[i].cdb, cdb);
        EXPECT_EQ(log[i].direction, 1);
    }
    EXPECT_EQ(log[1].dataLength, 7u);
    EXPECT_EQ(log[2].dataLength, 512u);
}

TEST_F(WineCard, ApduRoundTrip)
{
    const Bytes select = {0x00, 0xA4, 0x00, 0x00, 0x02, 0x01, 0x01};
    const Bytes read = {0x00, 0xB0, 0x00, 0x00, 0x04};
    int length = -1;
    unsigned char response[256];
    EXPECT_EQ(exchange(1, 7, select.data(), &length, response), 0x9000);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(exchangeT0(1, 5, read.data(), &length, response), 0x9000);
    EXPECT_EQ(length, 4);
    EXPECT_EQ(Bytes(response, response + 5), (Bytes{'D', 'e', 'm', 'o', 0}));

    const auto log = reader->Log();
    ASSERT_GE(log.size(), 1u);
    EXPECT_EQ(log[0].cdb, (Bytes{0xFE, 0x02, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(log[0].direction, 0);
    Bytes block(512, 0);
    std::copy(select.begin(), select.end(), block.begin());
    EXPECT_EQ(log[0].dataOut, block);

    std::string answer;
    EXPECT_EQ(Text(exchangeText, "00 a4 00 00 02 77 77", &answer), 0x6A82);
    EXPECT_EQ(answer, "");
    EXPECT_EQ(Text(exchangeText, "00A40000020101", &answer), 0x9000);
    EXPECT_EQ(Text(exchangeTextT0, "00b0000504", &answer), 0x9000);
    EXPECT_EQ(answer, "63617264");  // "card"
}

TEST_F(WineCard, ReadAndUpdateAFile)
{
    const Bytes select = {0x00, 0xA4, 0x00, 0x00, 0x02, 0x01, 0x03};
    int length = -1;
    unsigned char buffer[256];
    ASSERT_EQ(exchange(1, 7, select.data(), &length, buffer), 0x9000);

    unsigned char update[300];
    for (size_t i = 0; i < sizeof update; ++i)
        update[i] = static_cast<unsigned char>(0xFF - i);
    // More than Lc can say is refused before anything is sent.
    reader->ClearLog();
    EXPECT_EQ(writeFile(1, 0, 300, update), 0xFFFF);
    EXPECT_EQ(writeFile(1, 0, 256, update), 0xFFFF);
    EXPECT_TRUE(reader->Log().empty());
    EXPECT_EQ(writeFile(1, 0x0102, 16, update), 0x9000);
    std::memset(buffer, 0xCC, sizeof buffer);
    EXPECT_EQ(readFile(1, 0x0102, 16, buffer), 0x9000);
    EXPECT_EQ(Bytes(buffer, buffer + 17), [&] {
        Bytes b(update, update + 16);
        b.push_back(0);
        return b;
    }());
    const Bytes file = *card->File(0x0103);
    EXPECT_EQ(Bytes(file.begin() + 0x102, file.begin() + 0x112), Bytes(update, update + 16));

    // Reads go no further than length + 1 bytes; a length Le cannot say is
    // refused with the buffer untouched.
    std::memset(buffer, 0xCC, sizeof buffer);
    EXPECT_EQ(readFile(1, 0x0102, 2, buffer), 0x9000);
    EXPECT_EQ(Bytes(buffer, buffer + 4), (Bytes{update[0], update[1], 0, 0xCC}));
    EXPECT_EQ(readFile(1, 0x0102, 0, buffer), 0x9000);
    EXPECT_EQ(Bytes(buffer, buffer + 2), (Bytes{0, update[1]}));
    std::memset(buffer, 0xCC, sizeof buffer);
    reader->ClearLog();
    EXPECT_EQ(readFile(1, 0, 257, buffer), 0xFFFF);
    EXPECT_EQ(readFile(1, 0, -2, buffer), 0xFFFF);
    EXPECT_TRUE(reader->Log().empty());
    EXPECT_EQ(buffer[0], 0xCC);

    // A null buffer is never written, but the command still goes out.
    EXPECT_EQ(readFile(1, 0x0102, 16, nullptr), 0x9000);
    EXPECT_EQ(exchange(1, 5, Bytes{0x00, 0xB0, 0x01, 0x02, 0x04}.data(), &length, nullptr), 0x9000);
    EXPECT_EQ(length, 4);
    EXPECT_EQ(reader->Log().size(), 6u);

    // The same through text: update two bytes, read them back.
    std::string answer;
    EXPECT_EQ(Text(exchangeText, "00D6000002BEEF", &answer), 0x9000);
    EXPECT_EQ(Text(exchangeText, "00B0000003", &answer), 0x9000);
    EXPECT_EQ(answer, "BEEF02");
    EXPECT_EQ(present(1), 0x9000);
}

}  // namespace
