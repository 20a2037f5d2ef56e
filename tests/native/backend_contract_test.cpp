// SPDX-License-Identifier: BSD-3-Clause
// The contract every back end keeps (transport/backend.h), run over each:
// enumeration in probing order up to the capacity, INQUIRY texts in the
// records, a command carried with its data in and out, sense copied into
// the record, release of no record, and a reader opened and exchanging
// APDUs through the whole stack.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "api/talven.h"
#include "sim/card.h"
#include "tests/native/support_fixture.h"

namespace {

class BackEndContract : public test::BackEndFixture, public ::testing::WithParamInterface<int> {
protected:
    // A plain disk at the first position the back end probes, a reader
    // holding the demo card at the second.
    void SetUp() override
    {
        BackEndFixture::SetUp();
        if (GetParam() == OS_NT) {
            Attach(OS_NT);
            AddDisk(0);
            AddReader(1)->InsertCard(sim::MakeDemoCard());
        } else {
            AttachFresh(GetParam());
            Control<SimAddDisk_t>("SimAddDisk")(0);
            Control<SimAddReader_t>("SimAddReader")(1);
            Control<SimSetCompletion_t>("SimSetCompletion")(kStandinAtOnce);
        }
    }
    void TearDown() override
    {
        BackEndFixture::TearDown();
        if (GetParam() == OS_98)
            FreeDll_98();
        else if (GetParam() == OS_ME)
            FreeDll_ME();
    }
};

TEST_P(BackEndContract, EnumeratesInProbingOrderUpToTheCapacity)
{
    ASSERT_EQ(Enumerate(), 2);
    EXPECT_EQ(std::string(records[0]->VID), "SIMDISK ");
    EXPECT_EQ(std::string(records[1]->VID), "SIMREAD ");
    EXPECT_EQ(std::string(records[1]->Revision).size(), 4u);
    EXPECT_EQ(Enumerate(1), 1);
    EXPECT_EQ(std::string(records[2]->VID), "SIMDISK ");
    int count = 7;
    DiskInit(nullptr, 60, &count);
    EXPECT_EQ(count, 0);
}

TEST_P(BackEndContract, SendCarriesDataAndSense)
{
    ASSERT_EQ(Enumerate(), 2);
    // Data in: INQUIRY of the reader.
    const uint8_t inquiry[6] = {0x12, 0, 0, 0, 0x24, 0};
    uint8_t data[36] = {};
    CommandResult r = OD_Execute(records[1], inquiry, sizeof inquiry, sizeof data, data, kDirectionIn);
    EXPECT_EQ(r.Outcome, CommandOutcome::Done);
    EXPECT_EQ(std::memcmp(data + 8, "SIMREAD ", 8), 0);
    EXPECT_EQ(OD_GetSenseCode(records[1]), 0);

    // Data out: an APDU through the tunnel, then its answer read back.
    uint8_t block[512] = {0x00, 0xA4, 0x00, 0x0C, 0x02, 0x7F, 0x7F};
    const uint8_t send[12] = {0xFE, 0x02, 7};
    r = OD_Execute(records[1], send, sizeof send, sizeof block, block, kDirectionOut);
    EXPECT_EQ(r.Outcome, CommandOutcome::Done);
    const uint8_t status[12] = {0xFE, 0x03};
    uint8_t answer[7] = {};
    r = OD_Execute(records[1], status, sizeof status, sizeof answer, answer, kDirectionIn);
    EXPECT_EQ(r.Outcome, CommandOutcome::Done);
    EXPECT_EQ(answer[5], 0x6A);  // file not found: the APDU arrived whole
    EXPECT_EQ(answer[6], 0x82);

    // A disk refuses the vendor opcode: CHECK CONDITION, its sense in the record.
    r = OD_Execute(records[0], status, sizeof status, sizeof answer, answer, kDirectionIn);
    EXPECT_EQ(r.Outcome, CommandOutcome::CheckCondition);
    EXPECT_EQ(SenseCodeOf(r), 0x052000);
    EXPECT_EQ(OD_GetSenseCode(records[0]), 0x052000);
    // The next command's sense replaces it.
    r = OD_Execute(records[0], inquiry, sizeof inquiry, sizeof data, data, kDirectionIn);
    EXPECT_EQ(r.Outcome, CommandOutcome::Done);
    EXPECT_EQ(OD_GetSenseCode(records[0]), 0);

    OD_CloseDevice(nullptr);  // accepted, nothing happens
}

TEST_P(BackEndContract, ReaderOpensAndExchangesApdus)
{
    ASSERT_EQ(CT_open("USB1", TALVEN_OPEN_MODE_SHARE, 0), 1);
    if (GetParam() == OS_98) {
        EXPECT_EQ(Control<SimOpenHandles_t>("SimOpenHandles")(), 1u);  // the disk was closed again
    }
    const unsigned char select[] = {0x00, 0xA4, 0x00, 0x00, 0x02, 0x01, 0x02};
    const unsigned char read[] = {0x00, 0xB0, 0x00, 0x00, 0x20};
    unsigned char response[256] = {};
    int length = 0;
    EXPECT_EQ(ICC_tsi_api(1, sizeof select, select, &length, response), 0x9000);
    EXPECT_EQ(ICC_tsi_api(1, sizeof read, read, &length, response), 0x9000);
    ASSERT_EQ(length, 32);
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(response[i], i);
    EXPECT_EQ(CT_close(1), 0);
    if (GetParam() == OS_98) {
        EXPECT_EQ(Control<SimOpenHandles_t>("SimOpenHandles")(), 0u);  // every device closed again
    }
}

std::string KindName(const ::testing::TestParamInfo<int> &info)
{
    return info.param == OS_98 ? "Stmass98" : info.param == OS_ME ? "AspiMe" : "PassThroughNt";
}

INSTANTIATE_TEST_SUITE_P(EachBackEnd, BackEndContract, ::testing::Values(OS_NT, OS_98, OS_ME), KindName);

}  // namespace
