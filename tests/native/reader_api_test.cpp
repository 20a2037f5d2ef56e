// SPDX-License-Identifier: BSD-3-Clause
// The inward reader interface over simulated readers: enumeration with
// INQUIRY texts, opening by number and name, the card through reset and
// exchange, the presence check and the wire observer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "reader/reader_api.h"
#include "sim/card.h"
#include "tests/native/sim_fixture.h"
#include "transport/scsi_observer.h"

namespace {

class ReaderApi : public test::SimFixture {
protected:
    std::shared_ptr<sim::Reader> ReaderWithCard(unsigned drive)
    {
        auto reader = AddReader(drive);
        card = sim::MakeDemoCard();
        reader->InsertCard(card);
        return reader;
    }
    std::shared_ptr<sim::Card> card;
};

TEST_F(ReaderApi, ListsOnlyReadersWithTheirInquiryTexts)
{
    AddDisk(0);
    ReaderWithCard(1);
    AddDisk(2);
    ReaderWithCard(3);
    ReaderIdentity list[4] = {};
    ASSERT_EQ(ReaderList(list, 4), 2);
    EXPECT_EQ(list[0].Number, 1);
    EXPECT_EQ(list[1].Number, 2);
    EXPECT_EQ(std::string(list[0].Vendor), "SIMREAD ");
    EXPECT_EQ(std::string(list[1].Vendor), "SIMREAD ");
    // Every record the enumeration made is released again.
    EXPECT_EQ(drives->Drives().OpenCount(), 0);
    // A short list still counts every reader.
    EXPECT_EQ(ReaderList(list, 1), 2);
    EXPECT_EQ(ReaderList(nullptr, 0), 2);
}

TEST_F(ReaderApi, OpenEndsTellWhyNothingOpened)
{
    ReaderWithCard(0);
    EXPECT_EQ(ReaderOpen(0, READER_MODE_SHARE).End, OpenEnd::BadName);
    EXPECT_EQ(ReaderOpen(20, READER_MODE_SHARE).End, OpenEnd::BadName);
    EXPECT_EQ(ReaderOpenByName("COM1", READER_MODE_SHARE).End, OpenEnd::BadName);
    EXPECT_EQ(ReaderOpen(2, READER_MODE_SHARE).End, OpenEnd::NoReader);

    const OpenResult opened = ReaderOpenByName("usb1", READER_MODE_PRIVATE);
    ASSERT_EQ(opened.End, OpenEnd::Opened);
    EXPECT_EQ(opened.Slot, 1);
    EXPECT_EQ(ReaderOpenMode(1), READER_MODE_PRIVATE);
    // The slot is the exports' slot.
    EXPECT_EQ(GetUsbOpenMode(1), TALVEN_OPEN_MODE_PRIVATE);
    // Its private marker now refuses every other open of the name.
    EXPECT_EQ(ReaderOpen(1, READER_MODE_SHARE).End, OpenEnd::Busy);
    ReaderClose(1);
    EXPECT_EQ(ReaderOpenMode(1), READER_MODE_NONE);
}

TEST_F(ReaderApi, ResetAndExchangeGiveTheCardsAnswer)
{
    ReaderWithCard(0);
    ASSERT_EQ(ReaderOpen(1, READER_MODE_SHARE).Slot, 1);
    uint8_t answer[kReaderAnswerRoom] = {};
    int length = -1;
    ExchangeResult r = ReaderReset(1, answer, &length);
    EXPECT_EQ(r.End, ExchangeEnd::CardAnswered);
    EXPECT_EQ(r.StatusWord, 0x9000);
    EXPECT_TRUE(r.Command.Completed);
    EXPECT_STREQ(r.Command.Outcome, "done");
    EXPECT_EQ(sim::Bytes(answer, answer + length), card->Atr());

    const uint8_t missing[] = {0x00, 0xA4, 0x00, 0x0C, 0x02, 0x7F, 0x7F};
    r = ReaderExchange(1, missing, sizeof missing, answer, &length);
    EXPECT_EQ(r.End, ExchangeEnd::CardAnswered);
    EXPECT_EQ(r.StatusWord, kSwFileNotFound);
    EXPECT_EQ(length, 0);
    ReaderClose(1);
}

TEST_F(ReaderApi, RefusesWhatCannotBeSentAndSendsNothing)
{
    auto reader = ReaderWithCard(0);
    uint8_t answer[kReaderAnswerRoom];
    int length = 0;
    const uint8_t apdu[513] = {};
    // Slot 2 is not open; slot 1 is opened below.
    EXPECT_EQ(ReaderReset(2, answer, &length).End, ExchangeEnd::Refused);
    EXPECT_EQ(ReaderCheckPresence(2).End, ExchangeEnd::Refused);
    ASSERT_EQ(ReaderOpen(1, READER_MODE_SHARE).Slot, 1);
    reader->ClearLog();
    EXPECT_EQ(ReaderExchange(1, apdu, 0, answer, &length).End, ExchangeEnd::Refused);
    EXPECT_EQ(ReaderExchange(1, apdu, 513, answer, &length).End, ExchangeEnd::Refused);
    EXPECT_EQ(ReaderExchange(1, nullptr, 4, answer, &length).End, ExchangeEnd::Refused);
    EXPECT_EQ(ReaderExchange(1, apdu, 4, nullptr, &length).End, ExchangeEnd::Refused);
    EXPECT_EQ(ReaderReset(1, nullptr, &length).End, ExchangeEnd::Refused);
    EXPECT_TRUE(reader->Log().empty());
    ReaderClose(1);
}

TEST_F(ReaderApi, PresenceTellsAGoneOrChangedReaderFromAWorkingOne)
{
    auto reader = ReaderWithCard(0);
    ASSERT_EQ(ReaderOpen(1, READER_MODE_SHARE).Slot, 1);
    EXPECT_EQ(ReaderCheckPresence(1).End, ExchangeEnd::ReaderAnswered);
    reader->identityAnswer = sim::IdentityAnswer::Other;
    EXPECT_EQ(ReaderCheckPresence(1).End, ExchangeEnd::NotReader);
    reader->identityAnswer = sim::IdentityAnswer::Rejected;
    const ExchangeResult refused = ReaderCheckPresence(1);
    EXPECT_EQ(refused.End, ExchangeEnd::DeviceRefused);
    EXPECT_STREQ(refused.Command.Outcome, "check condition");
    EXPECT_GT(refused.Command.SenseKey, 0);
    // Nothing reached the card.
    EXPECT_TRUE(card->ReceivedApdus().empty());
    ReaderClose(1);
}

struct Seen {
    std::vector<uint8_t> opcode;
    std::vector<CommandOutcome> outcome;
};

void Record(const ScsiCommandSeen &command, void *context)
{
    Seen *seen = static_cast<Seen *>(context);
    seen->opcode.push_back(command.CdbLength > 1 && command.Cdb[0] == 0xFE ? command.Cdb[1] : command.Cdb[0]);
    seen->outcome.push_back(command.Result.Outcome);
}

TEST_F(ReaderApi, ObserverSeesEveryCommandOfEveryCaller)
{
    auto reader = ReaderWithCard(0);
    Seen seen;
    SetScsiObserver(&Record, &seen);
    ASSERT_EQ(CT_open("USB1", 1, 0), 1);  // INQUIRY, identity
    unsigned char atr[256];
    unsigned char atrLength = 0;
    EXPECT_EQ(ICC_reset(1, &atrLength, atr), 0x9000);  // reset, status, fetch
    reader->tunnelFaults.status = sim::TunnelFault::Refused;
    EXPECT_EQ(ICC_reset(1, &atrLength, atr), 0xFFFF);  // reset, refused status
    SetScsiObserver(nullptr, nullptr);
    EXPECT_EQ(ICC_reset(1, &atrLength, atr), 0xFFFF);  // not seen
    CT_close(1);
    EXPECT_EQ(seen.opcode, (std::vector<uint8_t>{0x12, 0xEE, 0x01, 0x03, 0x04, 0x01, 0x03}));
    ASSERT_EQ(seen.outcome.size(), 7u);
    EXPECT_EQ(seen.outcome[5], CommandOutcome::Done);
    EXPECT_EQ(seen.outcome[6], CommandOutcome::CheckCondition);
}

}  // namespace

namespace {

struct ShortSeen {
    int calls = 0;
    int slot = 0;
    unsigned announced = 0;
    unsigned delivered = 0;
};

void RecordShort(int slot, unsigned announced, unsigned delivered, void *context)
{
    ShortSeen &seen = *static_cast<ShortSeen *>(context);
    ++seen.calls;
    seen.slot = slot;
    seen.announced = announced;
    seen.delivered = delivered;
}

// A reader whose TUNNEL_FETCH moves fewer bytes than its status block
// announced: the end state and the observer say so, while the answer (and
// the export's) keeps the announced length with zeros for the missing bytes.
TEST_F(ReaderApi, ShortAnswersAreToldWhileTheAnnouncedCountIsKept)
{
    auto reader = ReaderWithCard(0);
    ASSERT_EQ(ReaderOpen(1, READER_MODE_SHARE).Slot, 1);
    const uint8_t select[] = {0x00, 0xA4, 0x00, 0x0C, 0x02, 0x01, 0x02};
    const uint8_t read[] = {0x00, 0xB0, 0x00, 0x00, 0x08};
    uint8_t answer[kReaderAnswerRoom] = {};
    int length = 0;
    ASSERT_EQ(ReaderExchange(1, select, sizeof select, answer, &length).StatusWord, 0x9000);
    ShortSeen seen;
    SetShortAnswerObserver(&RecordShort, &seen);

    // A whole answer: nothing to tell.
    ExchangeResult r = ReaderExchange(1, read, sizeof read, answer, &length);
    EXPECT_EQ(r.End, ExchangeEnd::CardAnswered);
    EXPECT_FALSE(r.ShortAnswer);
    EXPECT_EQ(seen.calls, 0);

    reader->tunnelFaults.fetchData = sim::Always({0x00, 0x01, 0x02});
    std::memset(answer, 0xEE, sizeof answer);
    r = ReaderExchange(1, read, sizeof read, answer, &length);
    EXPECT_EQ(r.End, ExchangeEnd::CardAnswered);
    EXPECT_EQ(r.StatusWord, 0x9000);
    EXPECT_TRUE(r.ShortAnswer);
    EXPECT_EQ(r.Announced, 8);
    EXPECT_EQ(r.Delivered, 3u);
    EXPECT_EQ(length, 8);
    EXPECT_EQ(sim::Bytes(answer, answer + 9), (sim::Bytes{0, 1, 2, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.slot, 1);
    EXPECT_EQ(seen.announced, 8u);
    EXPECT_EQ(seen.delivered, 3u);

    // The exports are told too, and still report the announced count.
    unsigned char response[256];
    int responseLength = 0;
    EXPECT_EQ(ICC_tsi_api(1, sizeof read, read, &responseLength, response), 0x9000);
    EXPECT_EQ(responseLength, 8);
    EXPECT_EQ(seen.calls, 2);
    // The reset's ATR comes through the same fetch.
    r = ReaderReset(1, answer, &length);
    EXPECT_TRUE(r.ShortAnswer);
    EXPECT_EQ(r.Announced, card->Atr().size());
    EXPECT_EQ(seen.calls, 3);

    SetShortAnswerObserver(nullptr, nullptr);
    EXPECT_TRUE(ReaderReset(1, answer, &length).ShortAnswer);
    EXPECT_EQ(seen.calls, 3);
    ReaderClose(1);
}

}  // namespace
