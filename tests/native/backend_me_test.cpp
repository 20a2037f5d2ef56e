// SPDX-License-Identifier: BSD-3-Clause
// The ASPI back end (OS_ME), as the WNASPI32 stand-in receives its requests.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "api/talven.h"
#include "reader/reader_api.h"
#include "tests/native/support_fixture.h"
#include "transport/aspi/aspi_backend.h"

namespace {

using test::FieldValue;

class AspiBackEnd : public test::BackEndFixture {
protected:
    void SetUp() override
    {
        SupportFixture::SetUp();
        AttachFresh(OS_ME);
        ASSERT_NE(AspiLibrary.Module, nullptr);
    }
    std::vector<SRB_ExecSCSICmd> Requests() const
    {
        std::vector<SRB_ExecSCSICmd> srbs;
        for (const StandinCall &c : Calls()) {
            EXPECT_EQ(c.blockSize, sizeof(SRB_ExecSCSICmd));
            SRB_ExecSCSICmd srb;
            std::memcpy(&srb, c.block, sizeof srb);
            srbs.push_back(srb);
        }
        return srbs;
    }
    void Completion(uint32_t mode) const { Control<SimSetCompletion_t>("SimSetCompletion")(mode); }
};

// The request as handed over, with the fields this back end sets cleared:
// what remains must be all zero.
bool RestIsZero(SRB_ExecSCSICmd srb)
{
    srb.SRB_Cmd = srb.SRB_HaId = srb.SRB_Flags = srb.SRB_Target = 0;
    srb.SRB_BufLen = 0;
    srb.SRB_BufPointer = nullptr;
    srb.SRB_SenseLen = srb.SRB_CDBLen = 0;
    srb.SRB_PostProc = nullptr;
    std::memset(srb.CDBByte, 0, sizeof srb.CDBByte);
    const SRB_ExecSCSICmd zero = {};
    return std::memcmp(&srb, &zero, sizeof srb) == 0;
}

TEST_F(AspiBackEnd, ProbesSixtyFourAddressesWithInquiry)
{
    Control<SimAddDisk_t>("SimAddDisk")(0);
    Control<SimAddReader_t>("SimAddReader")(10);
    Control<SimAddDisk_t>("SimAddDisk")(63);
    ASSERT_EQ(Enumerate(), 3);
    const auto srbs = Requests();
    ASSERT_EQ(srbs.size(), 64u);
    const uint8_t inquiry[16] = {0x12, 0, 0, 0, 0x24, 0};
    for (int p = 0; p < 64; ++p) {
        const SRB_ExecSCSICmd &srb = srbs[p];
        EXPECT_EQ(srb.SRB_Cmd, SC_EXEC_SCSI_CMD);
        EXPECT_EQ(srb.SRB_HaId, p / 8) << p;
        EXPECT_EQ(srb.SRB_Target, p % 8) << p;
        EXPECT_EQ(srb.SRB_Flags, 0x48);
        EXPECT_EQ(FieldValue(srb.SRB_BufLen), 36u);
        EXPECT_NE(FieldValue(srb.SRB_BufPointer), nullptr);
        EXPECT_EQ(srb.SRB_SenseLen, 14);
        EXPECT_EQ(srb.SRB_CDBLen, 6);
        EXPECT_EQ(std::memcmp(srb.CDBByte, inquiry, 16), 0);
        EXPECT_NE(FieldValue(srb.SRB_PostProc), nullptr);
        EXPECT_TRUE(RestIsZero(srb)) << "probe " << p;
    }
    const int probes[] = {0, 10, 63};
    const uint32_t handles[] = {0x0000, 0x0102, 0x0707};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(records[i]->BackEndId, 0u);
        EXPECT_EQ(records[i]->Handle, handles[i]);
        EXPECT_EQ(records[i]->DriveLetter, probes[i]);
        EXPECT_EQ(records[i]->Info1002, 0);
        EXPECT_EQ(records[i]->Info1003, 0);
    }
    EXPECT_STREQ(records[1]->VID, "SIMREAD ");
    const auto traces = test::Traces();
    EXPECT_NE(std::find(traces.begin(), traces.end(), "OD_DeviceIO_ME() HaId = 1  Target=2"), traces.end());
    EXPECT_NE(std::find(traces.begin(), traces.end(), "GetDeviceHandle_ME =63 VID=SIMDISK  PID=Plain disk      "),
              traces.end());
}

TEST_F(AspiBackEnd, EnumerationStopsAtTheCapacity)
{
    for (unsigned p : {1u, 2u, 3u})
        Control<SimAddDisk_t>("SimAddDisk")(p);
    EXPECT_EQ(Enumerate(2), 2);
    EXPECT_EQ(Requests().size(), 3u);  // probes 0, 1 and 2 only
    EXPECT_EQ(records[1]->DriveLetter, 2);
}

TEST_F(AspiBackEnd, DirectionSetsTheFlags)
{
    Control<SimAddDisk_t>("SimAddDisk")(10);
    DeviceRecord record = {};
    record.Handle = 0x0102;
    uint8_t buffer[24] = {1, 2, 3};
    const uint8_t cdb[12] = {0xFE, 0, 0, 0, 0, 0, 24};
    const std::pair<uint8_t, uint8_t> cases[] = {{1, 0x48}, {0, 0x50}, {2, 0x50}, {0xFF, 0x50}};
    for (const auto &c : cases) {
        Control<SimClearLog_t>("SimClearLog")();
        OD_DeviceIO(&record, cdb, 12, sizeof buffer, buffer, c.first, nullptr);
        const auto srbs = Requests();
        ASSERT_EQ(srbs.size(), 1u);
        EXPECT_EQ(srbs[0].SRB_Flags, c.second) << "direction " << int(c.first);
        EXPECT_EQ(srbs[0].SRB_HaId, 1);
        EXPECT_EQ(srbs[0].SRB_Target, 2);
        // The request's own data area, which outlives a request ASPI never completes.
        EXPECT_NE(FieldValue(srbs[0].SRB_BufPointer), nullptr);
        EXPECT_NE(FieldValue(srbs[0].SRB_BufPointer), buffer);
        EXPECT_EQ(FieldValue(srbs[0].SRB_BufLen), 24u);
        EXPECT_EQ(srbs[0].SRB_CDBLen, 12);
        EXPECT_EQ(std::memcmp(srbs[0].CDBByte, cdb, 12), 0);
        EXPECT_TRUE(RestIsZero(srbs[0]));
    }
}

TEST_F(AspiBackEnd, WaitsOnlyForRequestsStillPending)
{
    Control<SimAddDisk_t>("SimAddDisk")(5);
    DeviceRecord record = {};
    record.Handle = 0x0005;
    for (uint32_t mode : {uint32_t(kStandinAtOnce), uint32_t(kStandinLater)}) {
        Completion(mode);
        Control<SimClearLog_t>("SimClearLog")();
        uint8_t buffer[36] = {};
        const unsigned waitsBefore = platform::WaitCalls();
        EXPECT_EQ(OD_Inquiry(&record, buffer, 36), 1);
        EXPECT_EQ(std::string(reinterpret_cast<char *>(buffer + 8), 8), "SIMDISK ");
        EXPECT_EQ(platform::WaitCalls() - waitsBefore, mode == kStandinLater ? 1u : 0u);
        ASSERT_EQ(Calls().size(), 1u);
        EXPECT_EQ(Calls()[0].completedLater, mode == kStandinLater ? 1u : 0u);
    }
}

TEST_F(AspiBackEnd, SenseAreaFillsTheFirstSixteenBytesAndTheRestIsCleared)
{
    Control<SimAddDisk_t>("SimAddDisk")(3);
    DeviceRecord record = {};
    record.Handle = 0x0003;
    const uint8_t inquiry[6] = {0x12, 0, 0, 0, 0x24, 0};
    const uint8_t vendor[12] = {0xFE};
    uint8_t buffer[36];
    struct Case {
        uint32_t completion;
        const uint8_t *cdb;
        int cdbLength;
        uint32_t handle;
        int expected;
        int senseCode;
    };
    const Case cases[] = {
        {kStandinAtOnce, inquiry, 6, 0x0003, 1, 0},
        {kStandinLater, inquiry, 6, 0x0003, 1, 0},
        {kStandinAtOnce, vendor, 12, 0x0003, 0, 0x052000},  // SS_ERR with CHECK CONDITION
        {kStandinLater, vendor, 12, 0x0003, 0, 0x052000},
        {kStandinAtOnce, inquiry, 6, 0x0004, 0, 0},  // no device: an error status without sense
    };
    for (const Case &c : cases) {
        Completion(c.completion);
        record.Handle = c.handle;
        std::memset(record.SenseData, 0xAA, sizeof record.SenseData);
        EXPECT_EQ(OD_DeviceIO(&record, c.cdb, c.cdbLength, sizeof buffer, buffer, 1, nullptr), c.expected);
        EXPECT_EQ(OD_GetSenseCode(&record), c.senseCode);
        // SRB_SenseLen 14: ASPI fills 14 bytes of the 16 copied.
        EXPECT_EQ(record.SenseData[14], 0);
        EXPECT_EQ(record.SenseData[15], 0);
        // The rest was cleared before the command: no earlier sense survives.
        for (int i = 16; i < 32; ++i)
            ASSERT_EQ(record.SenseData[i], 0) << "byte " << i;
    }
}

TEST_F(AspiBackEnd, WithoutTheLibraryNothingIsSubmittedOrWaitedFor)
{
    FreeDll_ME();
    SetResource(103, {});
    std::remove((systemDir + "/WNASPI32.DLL").c_str());  // no copy to find either
    test::ClearTraces();
    const size_t sleepsBefore = test::Sleeps().size();
    const unsigned waitsBefore = platform::WaitCalls();
    EXPECT_EQ(Enumerate(), 0);
    // Every probe runs the whole preparation again.
    EXPECT_EQ(test::Sleeps().size() - sleepsBefore, 64u);
    EXPECT_EQ(platform::WaitCalls(), waitsBefore);
    const auto traces = test::Traces();
    EXPECT_EQ(std::count(traces.begin(), traces.end(), "SearchFile WNASPI32.DLL fails!  ErrCode=2"), 64);
    EXPECT_EQ(std::count(traces.begin(), traces.end(), "OD_DeviceIO_ME() HaId = 7  Target=7"), 1);
}

TEST_F(AspiBackEnd, CloseMakesNoRequest)
{
    Control<SimAddDisk_t>("SimAddDisk")(0);
    ASSERT_EQ(Enumerate(), 1);
    Control<SimClearLog_t>("SimClearLog")();
    OD_CloseDevice(records[0]);
    records.clear();
    EXPECT_TRUE(Calls().empty());
}

// Requests ASPI refuses, never completes, or completes only after the wait
// gave up. The waits are shortened; the stand-in's late completion comes
// 300 ms after submission, well after both.
TEST_F(AspiBackEnd, RequestsThatDoNotCompleteEndWithoutHanging)
{
    Control<SimAddDisk_t>("SimAddDisk")(5);
    DeviceRecord record = {};
    record.Handle = 0x0005;
    const AspiWaits before = SetAspiWaits(AspiWaits{20, 20});
    struct Case {
        const char *name;
        uint32_t completion;
        CommandOutcome outcome;
        unsigned waits;      // WaitForSingleObject calls
        bool aborted;        // SC_ABORT_SRB sent
        unsigned abandoned;  // requests left allocated for good
    };
    const Case cases[] = {
        {"refused untouched", kStandinRefuse, CommandOutcome::NotSent, 0, false, 0},
        {"never completed", kStandinNever, CommandOutcome::TimedOut, 2, true, 1},
        {"completed by the abort", kStandinOnAbort, CommandOutcome::TimedOut, 2, true, 0},
        {"completed after the waits", kStandinLate, CommandOutcome::TimedOut, 2, true, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Completion(c.completion);
        Control<SimClearLog_t>("SimClearLog")();
        uint8_t buffer[36];
        std::memset(buffer, 0x5A, sizeof buffer);
        const unsigned waitsBefore = platform::WaitCalls();
        const unsigned abandonedBefore = AbandonedAspiRequests();
        const uint8_t inquiry[6] = {0x12, 0, 0, 0, 0x24, 0};
        const CommandResult r = OD_Execute(&record, inquiry, 6, sizeof buffer, buffer, kDirectionIn);
        EXPECT_EQ(r.Outcome, c.outcome);
        EXPECT_EQ(platform::WaitCalls() - waitsBefore, c.waits);
        EXPECT_EQ(AbandonedAspiRequests() - abandonedBefore, c.abandoned);
        const auto calls = Calls();
        ASSERT_EQ(calls.size(), c.aborted ? 2u : 1u);
        if (c.aborted) {
            EXPECT_EQ(calls[1].block[0], SC_ABORT_SRB);
        }
        if (c.completion == kStandinRefuse) {
            EXPECT_EQ(r.Reason, NotSentReason::SystemRefused);
            EXPECT_EQ(r.OsError, SS_INVALID_SRB);
        }
        // The caller's buffer holds what it held: nothing came back.
        EXPECT_TRUE(std::all_of(buffer, buffer + sizeof buffer, [](uint8_t b) { return b == 0x5A; }));
    }
    // The late completion writes into the request it kept (sanitizers and
    // valgrind see any write into freed memory).
    for (int i = 0; i < 200 && Calls()[0].completedLater == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(Calls()[0].completedLater, 1u);
    SetAspiWaits(before);
}

TEST_F(AspiBackEnd, ReaderSearchEndsWhenAspiRefusesEveryRequest)
{
    Control<SimAddReader_t>("SimAddReader")(9);
    Completion(kStandinRefuse);
    EXPECT_EQ(ReaderOpen(1, READER_MODE_SHARE).End, OpenEnd::NoReader);
    EXPECT_EQ(CT_open("USB1", TALVEN_OPEN_MODE_SHARE, 0), -1);
    Completion(kStandinAtOnce);
    EXPECT_EQ(CT_open("USB1", TALVEN_OPEN_MODE_SHARE, 0), 1);
    CT_close(1);
}

}  // namespace
