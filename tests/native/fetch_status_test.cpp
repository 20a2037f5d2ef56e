// SPDX-License-Identifier: BSD-3-Clause
// A TUNNEL_FETCH that the reader ends with a status other than GOOD, or
// with sense in descriptor format, through each back end: the command
// result the classifier makes of it, the end the reader reports, and every
// export that fetches giving 0xFFFF without passing the delivered bytes off
// as the card's answer.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "reader/reader_api.h"
#include "sim/card.h"
#include "tests/native/support_fixture.h"

namespace {

const char *KindName(int kind) { return kind == OS_98 ? "98" : kind == OS_ME ? "ME" : "NT"; }
const int kKinds[] = {OS_NT, OS_98, OS_ME};

struct FetchEnd {
    const char *name;
    uint8_t status;
    std::vector<uint8_t> sense;
    const char *outcome;  // as the reader reports it
    int senseCode;
};

const FetchEnd kEnds[] = {
    {"busy", 0x08, {}, "status BUSY", 0},
    {"check condition without sense", 0x02, {}, "check condition without sense", 0},
    {"reservation conflict", 0x18, {}, "status RESERVATION CONFLICT", 0},
    {"task set full", 0x28, {}, "status TASK SET FULL", 0},
    // 72/05/20/00: invalid command operation code, in descriptor format.
    {"descriptor sense", 0x02, {0x72, 0x05, 0x20, 0x00, 0, 0, 0, 0}, "check condition", 0x052000},
    {"fixed sense",
     0x02,
     {0x70, 0, 0x05, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0x24, 0x00, 0, 0, 0, 0},
     "check condition",
     0x052400},
};

class FetchStatus : public test::BackEndFixture {
protected:
    // A reader with the demo card at position 0, open in slot 1.
    void OpenReader(int kind)
    {
        if (kind == OS_NT) {
            Attach(OS_NT);
            reader = AddReader(0);
            reader->InsertCard(sim::MakeDemoCard());
        } else {
            AttachFresh(kind);
            Control<SimAddReader_t>("SimAddReader")(0);
            Control<SimSetCompletion_t>("SimSetCompletion")(kStandinAtOnce);
        }
        ASSERT_EQ(ReaderOpen(1, READER_MODE_SHARE).End, OpenEnd::Opened);
        // EF 0101 selected: READ BINARY then answers with data, fetched.
        const uint8_t select[] = {0x00, 0xA4, 0x00, 0x0C, 0x02, 0x01, 0x01};
        uint8_t response[kReaderAnswerRoom];
        int length = 0;
        ASSERT_EQ(StatusWordOf(ReaderExchange(1, select, sizeof select, response, &length)), 0x9000);
    }

    void EndFetchWith(int kind, const FetchEnd &end)
    {
        if (kind == OS_NT) {
            sim::Outcome o;
            o.status = end.status;
            o.sense = end.sense;
            reader->tunnelFaults.fetchEnd = o;
        } else {
            ASSERT_EQ(Control<SimSetFetchEnd_t>("SimSetFetchEnd")(0, end.status, end.sense.data(),
                                                                  static_cast<uint32_t>(end.sense.size())),
                      1);
        }
    }

    void CloseReader(int kind)
    {
        ReaderClose(1);
        reader.reset();
        world.Detach(0);
        if (kind != OS_NT)
            (kind == OS_98 ? FreeDll_98 : FreeDll_ME)();
    }

    std::shared_ptr<sim::Reader> reader;
};

// Text that holds no byte of EF 0101 ("Demo card, ...") nor of the ATR: the
// hex digits of zeros, or the caller's fill.
bool HoldsNoCardData(const char *text, size_t n, char fill)
{
    for (size_t i = 0; i < n; ++i) {
        if (text[i] != '0' && text[i] != fill && text[i] != '\0')
            return false;
    }
    return true;
}

TEST_F(FetchStatus, ReaderEndsRefusedWithTheDevicesStatusThroughEachBackEnd)
{
    for (const int kind : kKinds) {
        for (const FetchEnd &end : kEnds) {
            SCOPED_TRACE(std::string(KindName(kind)) + ": " + end.name);
            OpenReader(kind);
            EndFetchWith(kind, end);
            const uint8_t read[] = {0x00, 0xB0, 0x00, 0x00, 0x10};
            uint8_t response[kReaderAnswerRoom];
            std::memset(response, 0xEE, sizeof response);
            int length = -1;
            const ExchangeResult r = ReaderExchange(1, read, sizeof read, response, &length);
            EXPECT_EQ(r.End, ExchangeEnd::DeviceRefused);
            EXPECT_STREQ(r.Command.Outcome, end.outcome);
            EXPECT_FALSE(r.Command.Completed);
            const int senseCode =
                r.Command.SenseKey < 0 ? 0 : r.Command.SenseKey << 16 | r.Command.Asc << 8 | r.Command.Ascq;
            EXPECT_EQ(senseCode, end.senseCode);
            // The 98 library tells CHECK CONDITION with sense only as a command carried out with sense.
            if (end.sense.empty() || kind != OS_98) {
                EXPECT_EQ(r.Command.ScsiStatus, end.status);
            }
            EXPECT_EQ(StatusWordOf(r), 0xFFFF);
            EXPECT_EQ(response[0], 0xEE);  // nothing copied
            CloseReader(kind);
        }
    }
}

// Every export whose answer comes by TUNNEL_FETCH. (ICC_write_file's
// UPDATE BINARY is answered by a status word alone, with no fetch.)
TEST_F(FetchStatus, EveryFetchingExportGivesFailureAndNoCardData)
{
    struct Export {
        const char *name;
        std::function<bool(int &sw)> call;  // true when no card data reached the caller
    };
    const Export exports[] = {
        {"ICC_reset",
         [](int &sw) {
             unsigned char length = 0xCC, atr[256];
             std::memset(atr, 0xEE, sizeof atr);
             sw = ICC_reset(1, &length, atr);
             return atr[0] == 0xEE;
         }},
        {"ICC_tsi_api",
         [](int &sw) {
             const unsigned char read[] = {0x00, 0xB0, 0x00, 0x00, 0x10};
             unsigned char response[256];
             std::memset(response, 0xEE, sizeof response);
             int length = 0;
             sw = ICC_tsi_api(1, sizeof read, read, &length, response);
             return response[0] == 0xEE;
         }},
        {"ICC_tsi_apiT0",
         [](int &sw) {
             const unsigned char read[] = {0x00, 0xB0, 0x00, 0x00, 0x10};
             unsigned char response[256];
             std::memset(response, 0xEE, sizeof response);
             int length = 0;
             sw = ICC_tsi_apiT0(1, sizeof read, read, &length, response);
             return response[0] == 0xEE;
         }},
        {"ICC_read_file",
         [](int &sw) {
             unsigned char buffer[17];
             std::memset(buffer, 0xEE, sizeof buffer);
             sw = ICC_read_file(1, 0, 16, buffer);
             // Zeroed first, as always; no byte of the file after that.
             for (unsigned char b : buffer) {
                 if (b != 0)
                     return false;
             }
             return true;
         }},
        {"ICC_resetVB",
         [](int &sw) {
             char text[511];
             std::memset(text, 'x', sizeof text);
             int length = 0;
             sw = ICC_resetVB(1, &length, text);
             return HoldsNoCardData(text, sizeof text, 'x');
         }},
        {"ICC_tsi_apiVB",
         [](int &sw) {
             char command[] = "00B0000010";
             char text[511];
             std::memset(text, 'x', sizeof text);
             int length = 0;
             sw = ICC_tsi_apiVB(1, 10, command, &length, text);
             return HoldsNoCardData(text, sizeof text, 'x');
         }},
        {"ICC_tsi_apiT0VB",
         [](int &sw) {
             char command[] = "00B0000010";
             char text[511];
             std::memset(text, 'x', sizeof text);
             int length = 0;
             sw = ICC_tsi_apiT0VB(1, 10, command, &length, text);
             return HoldsNoCardData(text, sizeof text, 'x');
         }},
    };
    const FetchEnd *ends[] = {&kEnds[0], &kEnds[1], &kEnds[4]};  // busy, no sense, descriptor sense
    for (const int kind : kKinds) {
        for (const FetchEnd *end : ends) {
            for (const Export &e : exports) {
                SCOPED_TRACE(std::string(KindName(kind)) + ": " + end->name + ": " + e.name);
                OpenReader(kind);
                EndFetchWith(kind, *end);
                int sw = 0;
                EXPECT_TRUE(e.call(sw));
                EXPECT_EQ(sw, 0xFFFF);
                CloseReader(kind);
            }
        }
    }
}

}  // namespace
