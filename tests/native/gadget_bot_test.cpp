// SPDX-License-Identifier: BSD-3-Clause
// The USB reader's bulk-only transport and SCSI unit, driven by a scripted
// host (gadget/scripted_pipes.h): what crosses the bulk endpoints for each
// command, the thirteen host/device cases, CBW checks, stalls and resets,
// the card tunnel and the scripted faults.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "gadget/bulk_only.h"
#include "gadget/ffs_descriptors.h"
#include "gadget/scripted_pipes.h"
#include "gadget/traffic_log.h"
#include "sim/card.h"
#include "sim/reader.h"

namespace {

using gadget::BulkOnly;
using gadget::Bytes;
using gadget::Csw;
using Step = gadget::BulkOnly::Step;

struct Exchange {
    Step step = Step::Served;
    Bytes data;            // the data-in transfer as the host saw it
    size_t afterData = 0;  // bulk-in transfers after it: the CSW alone
    bool hasCsw = false;
    Csw csw{};
    int inHalts = 0;
    int outHalts = 0;
};

class Device {
public:
    Device() { reader->InsertCard(card); }

    // One command from the host: the CBW, then `out` (when given) as one transfer.
    Exchange Command(const Bytes &cdb, uint32_t length, bool in, const Bytes &out = {})
    {
        pipes.toDevice.push_back(gadget::MakeCbw(++tag, length, in, cdb));
        if (!out.empty())
            pipes.toDevice.push_back(out);
        return Serve(in ? length : 0);
    }

    Exchange Serve(uint32_t dataIn = 0)
    {
        pipes.fromDevice.clear();
        pipes.inHaltsAt.clear();
        pipes.inHalts = pipes.outHalts = 0;
        Exchange e;
        e.step = bot.ServeOne();
        std::vector<Bytes> host = pipes.HostView(dataIn);
        if (dataIn != 0 && !host.empty()) {
            e.data = host.front();
            host.erase(host.begin());
        }
        e.afterData = host.size();
        e.hasCsw = pipes.LastCsw(&e.csw);
        e.inHalts = pipes.inHalts;
        e.outHalts = pipes.outHalts;
        return e;
    }

    Bytes Sense()
    {
        const Exchange e = Command({0x03, 0, 0, 0, 18, 0}, 18, true);
        EXPECT_EQ(+e.csw.status, 0);
        return e.data;
    }

    std::shared_ptr<sim::Reader> reader = std::make_shared<sim::Reader>();
    std::shared_ptr<sim::Card> card = sim::MakeDemoCard();
    gadget::ReaderDisk disk{reader};
    gadget::Faults faults;
    gadget::ScriptedPipes pipes;
    BulkOnly bot{pipes, disk, &faults, nullptr};
    uint32_t tag = 0x1000;
};

Bytes Text(const char *text, size_t n) { return Bytes(text, text + n); }
Bytes Slice(const Bytes &b, size_t at, size_t n) { return Bytes(b.begin() + at, b.begin() + at + n); }

// Fields of the packed wire structures are compared as copies (+x): gtest
// would bind a reference to a misaligned member.
void ExpectCsw(const Exchange &e, uint32_t tag, uint8_t status, uint32_t residue)
{
    ASSERT_TRUE(e.hasCsw);
    EXPECT_EQ(+e.csw.signature, gadget::kCswSignature);
    EXPECT_EQ(+e.csw.tag, tag);
    EXPECT_EQ(+e.csw.status, status);
    EXPECT_EQ(+e.csw.dataResidue, residue);
}

TEST(GadgetScsi, InquiryCarriesTheReaderTexts)
{
    Device d;
    const Exchange e = d.Command({0x12, 0, 0, 0, 36, 0}, 36, true);
    ExpectCsw(e, d.tag, 0, 0);
    EXPECT_EQ(e.afterData, 1u);
    ASSERT_EQ(e.data.size(), 36u);
    EXPECT_EQ(e.data[0], 0x00);  // direct access
    EXPECT_EQ(e.data[1], 0x80);  // removable
    EXPECT_EQ(Slice(e.data, 8, 8), Text("SIMREAD ", 8));
    EXPECT_EQ(Slice(e.data, 16, 16), Text("Card reader     ", 16));
    EXPECT_EQ(Slice(e.data, 32, 4), Text("2.10", 4));
}

// What a host sends while it enumerates and uses the disk.
TEST(GadgetScsi, EnumerationCommands)
{
    struct Case {
        const char *name;
        Bytes cdb;
        uint32_t length;
        Bytes data;  // the data transfer's first bytes (empty: no data transfer)
        size_t dataLength;
        uint32_t residue;
    } cases[] = {
        {"read capacity", {0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 8, {0, 0, 0, 0x3F, 0, 0, 0x02, 0}, 8, 0},
        {"mode sense 6, all pages", {0x1A, 0, 0x3F, 0, 192, 0}, 192, {3, 0, 0, 0, 0}, 192, 188},
        {"mode sense 10", {0x5A, 0, 0x3F, 0, 0, 0, 0, 0, 8, 0}, 8, {0, 6, 0, 0, 0, 0, 0, 0}, 8, 0},
        {"test unit ready", {0x00, 0, 0, 0, 0, 0}, 0, {}, 0, 0},
        {"prevent medium removal", {0x1E, 0, 0, 0, 1, 0}, 0, {}, 0, 0},
        {"start stop unit", {0x1B, 0, 0, 0, 1, 0}, 0, {}, 0, 0},
        {"synchronize cache", {0x35, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0, {}, 0, 0},
        {"request sense, nothing failed", {0x03, 0, 0, 0, 18, 0}, 18, {0x70, 0, 0}, 18, 0},
        {"request sense, allocation length 0", {0x03, 0, 0, 0, 0, 0}, 0, {}, 0, 0},
        {"mode sense 6, allocation length 0", {0x1A, 0, 0x3F, 0, 0, 0}, 0, {}, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Device d;
        const Exchange e = d.Command(c.cdb, c.length, true);
        ExpectCsw(e, d.tag, 0, c.residue);
        EXPECT_EQ(e.inHalts + e.outHalts, 0);
        EXPECT_EQ(e.afterData, 1u);
        ASSERT_EQ(e.data.size(), c.dataLength);
        EXPECT_EQ(Slice(e.data, 0, c.data.size()), c.data);
    }
}

TEST(GadgetScsi, UnknownCommandFailsWithInvalidOpcodeAndTheLinkGoesOn)
{
    Device d;
    Exchange e = d.Command({0xC1, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0, false);
    ExpectCsw(e, d.tag, 1, 0);
    const Bytes sense = d.Sense();
    ASSERT_EQ(sense.size(), 18u);
    EXPECT_EQ(sense[0], 0x70);
    EXPECT_EQ(sense[2] & 0x0F, 0x05);
    EXPECT_EQ(sense[12], 0x20);
    EXPECT_EQ(sense[13], 0x00);
    EXPECT_EQ(d.Sense()[2], 0x00);  // reported once

    // With data-in expected, the data stage stalls and nothing is sent.
    e = d.Command({0xC1, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 64, true);
    EXPECT_EQ(e.inHalts, 1);
    EXPECT_TRUE(e.data.empty());
    EXPECT_EQ(e.afterData, 1u);
    ExpectCsw(e, d.tag, 1, 64);
    e = d.Command({0x12, 0, 0, 0, 36, 0}, 36, true);
    ExpectCsw(e, d.tag, 0, 0);
}

// A command block shorter than its operation code's group is refused, and
// nothing of it past its end is read.
TEST(GadgetScsi, ShortCommandBlockIsRefused)
{
    Device d;
    const Exchange e = d.Command({0x03, 0, 0, 0}, 18, true);  // REQUEST SENSE in 4 bytes
    EXPECT_EQ(e.inHalts, 1);
    ExpectCsw(e, d.tag, 1, 18);
    const Bytes sense = d.Sense();
    EXPECT_EQ(sense[2], 0x05);
    EXPECT_EQ(sense[12], 0x20);
}

TEST(GadgetScsi, SenseLastsUntilTheNextCommand)
{
    Device d;
    d.Command({0x28, 0, 0, 0, 0, 64, 0, 0, 1, 0}, 512, true);  // block 64 is past the end
    d.Command({0x00, 0, 0, 0, 0, 0}, 0, false);
    EXPECT_EQ(d.Sense()[2], 0x00);
    d.Command({0x28, 0, 0, 0, 0, 64, 0, 0, 1, 0}, 512, true);
    const Bytes sense = d.Sense();
    EXPECT_EQ(sense[2], 0x05);
    EXPECT_EQ(sense[12], 0x21);  // logical block address out of range
}

TEST(GadgetScsi, MediumKeepsWhatIsWritten)
{
    Device d;
    Bytes block(1024);
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<uint8_t>(i * 7);
    Exchange e = d.Command({0x2A, 0, 0, 0, 0, 62, 0, 0, 2, 0}, 1024, false, block);
    ExpectCsw(e, d.tag, 0, 0);
    e = d.Command({0x28, 0, 0, 0, 0, 62, 0, 0, 2, 0}, 1024, true);
    ExpectCsw(e, d.tag, 0, 0);
    EXPECT_EQ(e.data, block);
}

// The thirteen cases of host expectation (Hn, Hi, Ho) against what the
// device means to do (Dn, Di, Do), bulk-only transport 6.7.
TEST(GadgetBulkOnly, ThirteenCases)
{
    const Bytes tur = {0x00, 0, 0, 0, 0, 0};
    const Bytes capacity = {0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const Bytes inquiry = {0x12, 0, 0, 0, 36, 0};
    const Bytes write1 = {0x2A, 0, 0, 0, 0, 0, 0, 0, 1, 0};
    const Bytes read2 = {0x28, 0, 0, 0, 0, 0, 0, 0, 2, 0};
    const Bytes send = {0xFE, 0x02, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    struct Case {
        const char *name;
        Bytes cdb;
        uint32_t length;
        bool in;
        size_t outBytes;
        uint8_t status;
        uint32_t residue;
        int inHalts, outHalts;
        size_t dataIn;  // length of the data-in transfer (0: none)
    } cases[] = {
        {"1 Hn = Dn", tur, 0, false, 0, 0, 0, 0, 0, 0},
        {"2 Hn < Di", capacity, 0, false, 0, 2, 0, 0, 0, 0},
        {"3 Hn < Do", write1, 0, false, 0, 2, 0, 0, 0, 0},
        {"4 Hi > Dn", tur, 8, true, 0, 0, 8, 1, 0, 0},
        {"5 Hi > Di", inquiry, 64, true, 0, 0, 28, 0, 0, 64},
        {"6 Hi = Di", capacity, 8, true, 0, 0, 0, 0, 0, 8},
        {"7 Hi < Di", read2, 512, true, 0, 2, 0, 0, 0, 512},
        {"8 Hi <> Do", write1, 512, true, 0, 2, 512, 1, 0, 0},
        {"9 Ho > Dn", tur, 16, false, 16, 0, 16, 0, 0, 0},
        {"10 Ho <> Di", inquiry, 36, false, 36, 2, 36, 0, 1, 0},
        {"11 Ho > Do", send, 1024, false, 1024, 0, 512, 0, 0, 0},
        {"12 Ho = Do", write1, 512, false, 512, 0, 0, 0, 0, 0},
        {"13 Ho < Do", send, 256, false, 256, 2, 0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Device d;
        const Exchange e = d.Command(c.cdb, c.length, c.in, Bytes(c.outBytes, 0x5A));
        EXPECT_EQ(e.step, Step::Served);
        ExpectCsw(e, d.tag, c.status, c.residue);
        EXPECT_EQ(e.inHalts, c.inHalts);
        EXPECT_EQ(e.outHalts, c.outHalts);
        EXPECT_EQ(e.data.size(), c.dataIn);
        EXPECT_EQ(e.afterData, 1u);
        if (c.outHalts == 0) {  // a stalled bulk-out leaves the host's data where it was
            EXPECT_TRUE(d.pipes.toDevice.empty()) << "the host's data was not all taken";
        }
    }
}

TEST(GadgetBulkOnly, BadCbwStallsBothPipesUntilReset)
{
    auto withSignature = [](uint32_t signature) {
        Bytes cbw = gadget::MakeCbw(1, 0, false, {0, 0, 0, 0, 0, 0});
        std::memcpy(cbw.data(), &signature, 4);
        return cbw;
    };
    Bytes shortCbw = gadget::MakeCbw(1, 0, false, {0, 0, 0, 0, 0, 0});
    shortCbw.pop_back();
    Bytes longCbw = gadget::MakeCbw(1, 0, false, {0, 0, 0, 0, 0, 0});
    longCbw.push_back(0);
    Bytes reservedFlag = gadget::MakeCbw(1, 0, false, {0, 0, 0, 0, 0, 0});
    reservedFlag[12] = 0x01;
    const struct {
        const char *name;
        Bytes cbw;
    } cases[] = {
        {"wrong signature", withSignature(0x43425356)},
        {"30 bytes", shortCbw},
        {"32 bytes", longCbw},
        {"zero-length packet", Bytes{}},
        {"LUN 1", gadget::MakeCbw(1, 0, false, {0, 0, 0, 0, 0, 0}, 1)},
        {"no command block", gadget::MakeCbw(1, 0, false, {})},
        {"command block of 17", gadget::MakeCbw(1, 0, false, Bytes(16, 0))},
        {"reserved flag bit", reservedFlag},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Device d;
        Bytes cbw = c.cbw;
        if (std::string(c.name) == "command block of 17")
            cbw[14] = 17;
        d.pipes.toDevice.push_back(cbw);
        d.pipes.toDevice.push_back(gadget::MakeCbw(7, 0, false, {0, 0, 0, 0, 0, 0}));
        Exchange e = d.Serve();
        EXPECT_EQ(e.step, Step::Stalled);
        EXPECT_EQ(e.inHalts, 1);
        EXPECT_EQ(e.outHalts, 1);
        EXPECT_FALSE(e.hasCsw);
        // Nothing more is read until the reset recovery.
        e = d.Serve();
        EXPECT_EQ(e.step, Step::Stalled);
        EXPECT_EQ(d.pipes.toDevice.size(), 1u);
        d.bot.Reset();
        e = d.Serve();
        ExpectCsw(e, 7, 0, 0);
    }
}

TEST(GadgetBulkOnly, TagIsEchoed)
{
    Device d;
    for (const uint32_t tag : {0u, 1u, 0xDEADBEEFu, 0xFFFFFFFFu}) {
        d.pipes.toDevice.push_back(gadget::MakeCbw(tag, 0, false, {0, 0, 0, 0, 0, 0}));
        ExpectCsw(d.Serve(), tag, 0, 0);
    }
}

TEST(GadgetBulkOnly, LinkLostDuringTheDataStageSendsNoCsw)
{
    Device d;
    d.pipes.toDevice.push_back(gadget::MakeCbw(1, 512, false, {0xFE, 0x02, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    const Exchange e = d.Serve();
    EXPECT_EQ(e.step, Step::LinkLost);
    EXPECT_TRUE(d.pipes.fromDevice.empty());
    EXPECT_TRUE(d.card->ReceivedApdus().empty());
}

// Send 512 bytes out, read the 7-byte status block, fetch 512 in: the APDU
// reaches the card byte for byte and its answer comes back.
TEST(GadgetTunnel, ApduAndAnswerCrossByteForByte)
{
    Device d;
    auto send = [&](const Bytes &apdu) {
        Bytes block(512, 0);
        std::copy(apdu.begin(), apdu.end(), block.begin());
        const Bytes cdb = {0xFE, 0x02, static_cast<uint8_t>(apdu.size()), 0, 0, 0, 0, 0, 0, 0, 0, 0};
        const Exchange e = d.Command(cdb, 512, false, block);
        ExpectCsw(e, d.tag, 0, 0);
    };
    auto status = [&] {
        const Exchange e = d.Command({0xFE, 0x03, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 7, true);
        ExpectCsw(e, d.tag, 0, 0);
        return e.data;
    };
    const Bytes select = {0x00, 0xA4, 0x00, 0x00, 0x02, 0x01, 0x01};
    send(select);
    EXPECT_EQ(status(), (Bytes{0, 0x55, 0xAA, 0xAA, 0x55, 0x90, 0x00}));
    const Bytes read = {0x00, 0xB0, 0x00, 0x00, 0x10};
    send(read);
    EXPECT_EQ(status(), (Bytes{16, 0x55, 0xAA, 0x55, 0xAA, 0x90, 0x00}));
    const Exchange e = d.Command({0xFE, 0x04, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 512, true);
    ExpectCsw(e, d.tag, 0, 512 - 16);  // padded to what the host asked, the real length in the residue
    ASSERT_EQ(e.data.size(), 512u);
    EXPECT_EQ(Slice(e.data, 0, 16), Text(sim::kDemoText, 16));
    EXPECT_EQ(d.card->ReceivedApdus(), (std::vector<Bytes>{select, read}));

    const Exchange id = d.Command({0xEE, 0, 0, 0, 0, 0, 24, 0, 0, 0, 0, 0}, 24, true);
    ExpectCsw(id, d.tag, 0, 0);
    EXPECT_EQ(id.data, Bytes(sim::kReaderId, sim::kReaderId + 24));
}

// The traffic log shows of an APDU its header and length only, so a PIN
// (VERIFY and its kin) never reaches it.
TEST(GadgetTrafficLog, ApduDataStaysOut)
{
    char path[] = "/tmp/talven-gadget-log-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    {
        gadget::TrafficLog log;
        ASSERT_TRUE(log.Open(path));
        for (uint8_t ins : {0x20, 0x21, 0x24, 0x25, 0x2C, 0x2D}) {
            Bytes block(512, 0);
            const Bytes apdu = {0x00, ins, 0x00, 0x01, 0x04, 0x31, 0x32, 0x33, 0x34};
            std::copy(apdu.begin(), apdu.end(), block.begin());
            const uint8_t cdb[12] = {0xFE, 0x02, static_cast<uint8_t>(apdu.size())};
            log.VendorData(cdb, false, block.data(), static_cast<uint32_t>(block.size()));
        }
    }
    std::FILE *f = std::fopen(path, "r");
    ASSERT_NE(f, nullptr);
    std::string text;
    char chunk[256];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
        text.append(chunk, n);
    std::fclose(f);
    std::remove(path);
    EXPECT_NE(text.find("VENDOR out 512 bytes apdu length 9 header 00 20 00 01\n"), std::string::npos) << text;
    EXPECT_NE(text.find("header 00 2D 00 01\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("31 32"), std::string::npos) << text;
}

Bytes StatusCdb() { return {0xFE, 0x03, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}; }

TEST(GadgetFaults, EachFaultAsTheHostSeesIt)
{
    struct Case {
        const char *fault;
        Step step;
        bool csw;
        uint8_t status;
        int inHalts;
        size_t waits;
    } cases[] = {
        {"stall:fe03", Step::Served, true, 1, 1, 0},
        {"phase:fe03", Step::Served, true, 2, 1, 0},
        {"slow=250:fe03", Step::Served, true, 0, 0, 1},
        {"disconnect=10:fe03", Step::Disconnect, true, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fault);
        Device d;
        std::string error;
        ASSERT_TRUE(d.faults.Add(c.fault, &error)) << error;
        const Exchange e = d.Command(StatusCdb(), 7, true);
        EXPECT_EQ(e.step, c.step);
        ASSERT_EQ(e.hasCsw, c.csw);
        EXPECT_EQ(+e.csw.status, c.status);
        EXPECT_EQ(e.inHalts, c.inHalts);
        EXPECT_EQ(d.pipes.waits.size(), c.waits);
        // Once only: the next status read is served as usual.
        const Exchange next = d.Command(StatusCdb(), 7, true);
        ExpectCsw(next, d.tag, 0, 0);
        EXPECT_EQ(next.data.size(), 7u);
    }
}

TEST(GadgetFaults, StallSetsTheSenseAndStallsTheOutPipeForDataOut)
{
    Device d;
    std::string error;
    ASSERT_TRUE(d.faults.Add("stall:fe02", &error));
    const Exchange e = d.Command({0xFE, 0x02, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 512, false);
    EXPECT_EQ(e.outHalts, 1);
    ExpectCsw(e, d.tag, 1, 512);
    const Bytes sense = d.Sense();
    EXPECT_EQ(sense[2], 0x05);
    EXPECT_EQ(sense[12], 0x4B);
}

TEST(GadgetFaults, SlowAnswerAbandonedByAResetSendsNothing)
{
    Device d;
    std::string error;
    ASSERT_TRUE(d.faults.Add("slow=5000:fe03", &error));
    d.pipes.waitsAbort = true;
    const Exchange e = d.Command(StatusCdb(), 7, true);
    EXPECT_EQ(e.step, Step::LinkLost);
    EXPECT_TRUE(d.pipes.fromDevice.empty());
    EXPECT_EQ(d.pipes.waits, std::vector<uint32_t>{5000});
}

TEST(GadgetFaults, CorruptBreaksOneByteOfTheNthMatch)
{
    Device d;
    std::string error;
    ASSERT_TRUE(d.faults.Add("corrupt:ee:2", &error));
    const Bytes identity = {0xEE, 0, 0, 0, 0, 0, 24, 0, 0, 0, 0, 0};
    const Bytes id(sim::kReaderId, sim::kReaderId + 24);
    EXPECT_EQ(d.Command(identity, 24, true).data, id);
    const Bytes broken = d.Command(identity, 24, true).data;
    ASSERT_EQ(broken.size(), 24u);
    EXPECT_NE(broken, id);
    EXPECT_EQ(Slice(broken, 0, 23), Slice(id, 0, 23));
    EXPECT_EQ(d.Command(identity, 24, true).data, id);
}

TEST(GadgetFaults, FaultsThatAreRefused)
{
    for (const char *fault : {"", "stall", "stall:", "freeze:fe", "slow=x:fe", "stall:f", "stall:zz", "stall:fe:0",
                              "stall:fe:x", "slow=1234567890:fe"}) {
        SCOPED_TRACE(fault);
        gadget::Faults faults;
        std::string error;
        EXPECT_FALSE(faults.Add(fault, &error));
        EXPECT_FALSE(error.empty());
        EXPECT_TRUE(faults.Empty());
    }
    gadget::Faults faults;
    std::string error;
    EXPECT_TRUE(faults.Add("phase:any", &error));
    const uint8_t tur[6] = {};
    ASSERT_NE(faults.Match(tur, sizeof tur), nullptr);
    EXPECT_EQ(faults.Match(tur, sizeof tur), nullptr);
}

TEST(GadgetControl, ClassRequests)
{
    using gadget::ControlAnswer;
    struct Case {
        const char *name;
        gadget::SetupPacket setup;
        ControlAnswer::Kind kind;
    } cases[] = {
        {"get max lun", {0xA1, 0xFE, 0, 0, 1}, ControlAnswer::Data},
        {"reset", {0x21, 0xFF, 0, 0, 0}, ControlAnswer::ResetDone},
        {"get max lun, other interface", {0xA1, 0xFE, 0, 1, 1}, ControlAnswer::Stall},
        {"get max lun, wrong length", {0xA1, 0xFE, 0, 0, 2}, ControlAnswer::Stall},
        {"reset with a value", {0x21, 0xFF, 1, 0, 0}, ControlAnswer::Stall},
        {"reset with data", {0x21, 0xFF, 0, 0, 1}, ControlAnswer::Stall},
        {"reset as device-to-host", {0xA1, 0xFF, 0, 0, 0}, ControlAnswer::Stall},
        {"unknown class request", {0xA1, 0x01, 0, 0, 1}, ControlAnswer::Stall},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ControlAnswer a = gadget::ClassRequest(c.setup, 0);
        EXPECT_EQ(a.kind, c.kind);
        if (a.kind == ControlAnswer::Data) {
            EXPECT_EQ(a.byte, 0);  // one logical unit
        }
    }
}

TEST(GadgetDescriptors, BlobsAreWhatFunctionFsReads)
{
    const gadget::FfsDescriptors d = gadget::MakeDescriptors();
    EXPECT_EQ(+d.magic, 3u);
    EXPECT_EQ(+d.length, sizeof d);
    EXPECT_EQ(+d.flags, 3u);  // full and high speed
    EXPECT_EQ(+d.fsCount, 3u);
    EXPECT_EQ(+d.hsCount, 3u);
    for (const gadget::SpeedDescriptors *s : {&d.fs, &d.hs}) {
        EXPECT_EQ(+s->interface.bInterfaceClass, 0x08);
        EXPECT_EQ(+s->interface.bInterfaceSubClass, 0x06);
        EXPECT_EQ(+s->interface.bInterfaceProtocol, 0x50);
        EXPECT_EQ(+s->interface.bNumEndpoints, 2);
        EXPECT_EQ(+s->in.bEndpointAddress, 0x81);
        EXPECT_EQ(+s->out.bEndpointAddress, 0x02);
        EXPECT_EQ(+s->in.bmAttributes, 2);
    }
    EXPECT_EQ(+d.fs.in.wMaxPacketSize, 64);
    EXPECT_EQ(+d.hs.out.wMaxPacketSize, 512);
    const gadget::FfsStrings s = gadget::MakeStrings();
    EXPECT_EQ(+s.length, sizeof s);
    EXPECT_EQ(+s.language, 0x0409);
    EXPECT_STREQ(s.interfaceName, "Card reader");
}

}  // namespace
