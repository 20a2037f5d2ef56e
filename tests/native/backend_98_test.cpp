// SPDX-License-Identifier: BSD-3-Clause
// The mass-storage library back end (OS_98), as the DeviceIF stand-in
// receives its calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "api/talven.h"
#include "tests/native/support_fixture.h"
#include "transport/stmass/stmass_backend.h"

namespace {

using test::FieldValue;

class STMassBackEnd : public test::BackEndFixture {
protected:
    void SetUp() override
    {
        SupportFixture::SetUp();
        AttachFresh(OS_98);
        ASSERT_NE(STMassLibrary.Module, nullptr);
    }
    std::vector<StandinCall> CallsOf(const char *entry) const
    {
        std::vector<StandinCall> found;
        for (const StandinCall &c : Calls()) {
            if (std::strcmp(c.entry, entry) == 0)
                found.push_back(c);
        }
        return found;
    }
    static STMassCommand Block(const StandinCall &call)
    {
        STMassCommand block;
        EXPECT_EQ(call.blockSize, sizeof block);
        std::memcpy(&block, call.block, sizeof block);
        return block;
    }
};

std::vector<std::string> Entries(const std::vector<StandinCall> &calls)
{
    std::vector<std::string> names;
    for (const StandinCall &c : calls)
        names.emplace_back(c.entry);
    return names;
}

TEST_F(STMassBackEnd, EnumerationOpensEveryDeviceAndAsksItsItems)
{
    Control<SimAddDisk_t>("SimAddDisk")(0);
    Control<SimAddReader_t>("SimAddReader")(1);
    Control<SimSetInfo_t>("SimSetInfo")(0, 1000, 'e');
    Control<SimSetInfo_t>("SimSetInfo")(0, 1002, 0xA1B2C3D4);
    Control<SimSetInfo_t>("SimSetInfo")(0, 1003, 0x0000BEEF);
    Control<SimSetInfo_t>("SimSetInfo")(1, 1000, 'g');
    ASSERT_EQ(Enumerate(), 2);

    const std::vector<std::string> perDevice = {"STMass_Enum_GetDevice", "STMass_OpenDevice",
                                                "STMass_GetDeviceInfo",  "STMass_SendCommand",
                                                "STMass_GetDeviceInfo",  "STMass_GetDeviceInfo"};
    std::vector<std::string> expected = {"STMass_Enum_Reenumerate", "STMass_Enum_GetNbDevices"};
    expected.insert(expected.end(), perDevice.begin(), perDevice.end());
    expected.insert(expected.end(), perDevice.begin(), perDevice.end());
    const auto calls = Calls();
    EXPECT_EQ(Entries(calls), expected);

    // The handle variable is set to -1 before every open.
    const auto opens = CallsOf("STMass_OpenDevice");
    ASSERT_EQ(opens.size(), 2u);
    EXPECT_EQ(opens[0].args[0], STANDIN_IDENTIFIER_BASE);
    EXPECT_EQ(opens[0].args[1], 0xFFFFFFFFu);
    EXPECT_EQ(opens[1].args[0], STANDIN_IDENTIFIER_BASE + 1);
    EXPECT_EQ(opens[1].args[1], 0xFFFFFFFFu);
    // Items 1000 with one byte of room, 1002 and 1003 with two.
    const auto infos = CallsOf("STMass_GetDeviceInfo");
    ASSERT_EQ(infos.size(), 6u);
    const uint32_t items[3][2] = {{1000, 1}, {1002, 2}, {1003, 2}};
    for (size_t i = 0; i < infos.size(); ++i) {
        EXPECT_EQ(infos[i].args[1], items[i % 3][0]);
        EXPECT_EQ(infos[i].args[3], items[i % 3][1]);
    }

    const DeviceRecord &disk = *records[0];
    EXPECT_EQ(disk.BackEndId, STANDIN_IDENTIFIER_BASE);
    EXPECT_EQ(disk.DriveLetter, 'E');
    EXPECT_EQ(disk.Info1002, 0xC3D4);
    EXPECT_EQ(disk.Info1003, 0xBEEF);
    EXPECT_STREQ(disk.VID, "SIMDISK ");
    EXPECT_STREQ(disk.PID, "Plain disk      ");
    EXPECT_STREQ(disk.Revision, "1.00");
    EXPECT_EQ(records[1]->BackEndId, STANDIN_IDENTIFIER_BASE + 1);
    EXPECT_NE(records[1]->Handle, disk.Handle);  // each open has its own handle
    EXPECT_EQ(records[1]->DriveLetter, 'G');
    EXPECT_EQ(Control<SimOpenHandles_t>("SimOpenHandles")(), 2u);
    EXPECT_EQ(test::Traces().front(), "DiskInit_98():OD_GetDeviceNum = 2");
}

TEST_F(STMassBackEnd, ADeviceThatFailsToOpenIsSkippedAndSharesNoHandle)
{
    Control<SimAddReader_t>("SimAddReader")(0);
    Control<SimAddReader_t>("SimAddReader")(1);
    Control<SimAddReader_t>("SimAddReader")(2);
    Control<SimSetFault_t>("SimSetFault")(1, kStandinFaultOpenFails);
    ASSERT_EQ(Enumerate(), 2);
    EXPECT_EQ(records[0]->BackEndId, STANDIN_IDENTIFIER_BASE);
    EXPECT_EQ(records[1]->BackEndId, STANDIN_IDENTIFIER_BASE + 2);
    EXPECT_NE(records[0]->Handle, records[1]->Handle);
    EXPECT_NE(records[1]->Handle, 0xFFFFFFFFu);
    // The failed device was neither asked its items nor sent INQUIRY.
    std::vector<std::string> expected = {"STMass_Enum_Reenumerate", "STMass_Enum_GetNbDevices"};
    const std::vector<std::string> opened = {"STMass_Enum_GetDevice", "STMass_OpenDevice",    "STMass_GetDeviceInfo",
                                             "STMass_SendCommand",    "STMass_GetDeviceInfo", "STMass_GetDeviceInfo"};
    expected.insert(expected.end(), opened.begin(), opened.end());
    expected.insert(expected.end(), {"STMass_Enum_GetDevice", "STMass_OpenDevice"});
    expected.insert(expected.end(), opened.begin(), opened.end());
    EXPECT_EQ(Entries(Calls()), expected);
    for (DeviceRecord *r : records)
        OD_CloseDevice(r);
    records.clear();

    // Through CT_open: two readers, each once; closing one leaves the other.
    ASSERT_EQ(CT_open("USB1", TALVEN_OPEN_MODE_SHARE, 0), 1);
    ASSERT_EQ(CT_open("USB2", TALVEN_OPEN_MODE_SHARE, 0), 2);
    EXPECT_EQ(CT_open("USB3", TALVEN_OPEN_MODE_SHARE, 0), -1);
    CT_close(1);
    unsigned char atr[256];
    unsigned char atrLength = 0;
    EXPECT_EQ(ICC_reset(2, &atrLength, atr), 0x9000);
    CT_close(2);
}

TEST_F(STMassBackEnd, DriveLetterIsItem1000UpperCasedForAToZOnly)
{
    const std::pair<uint8_t, uint8_t> cases[] = {{0x65, 0x45}, {'a', 'A'}, {'z', 'Z'},   {'A', 'A'},   {'5', '5'},
                                                 {'`', '`'},   {'{', '{'}, {0x80, 0x80}, {0xE5, 0xE5}, {0, 0}};
    for (unsigned i = 0; i < std::size(cases); ++i) {
        Control<SimAddDisk_t>("SimAddDisk")(i);
        Control<SimSetInfo_t>("SimSetInfo")(i, 1000, 0xFFFFFF00u | cases[i].first);  // only the first byte counts
    }
    ASSERT_EQ(Enumerate(), static_cast<int>(std::size(cases)));
    for (unsigned i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(records[i]->DriveLetter, cases[i].second) << "item byte " << int(cases[i].first);
}

TEST_F(STMassBackEnd, EnumerationStopsAtTheCapacityAndAtZeroDevices)
{
    EXPECT_EQ(Enumerate(), 0);
    EXPECT_EQ(Entries(Calls()), (std::vector<std::string>{"STMass_Enum_Reenumerate", "STMass_Enum_GetNbDevices"}));
    EXPECT_EQ(test::Traces(), std::vector<std::string>{"DiskInit_98():OD_GetDeviceNum = 0"});

    for (unsigned i = 0; i < 4; ++i)
        Control<SimAddDisk_t>("SimAddDisk")(i);
    ClearCalls();
    EXPECT_EQ(Enumerate(2), 2);
    EXPECT_EQ(CallsOf("STMass_Enum_GetDevice").size(), 2u);  // higher indexes neither opened nor asked
    EXPECT_EQ(CallsOf("STMass_OpenDevice").size(), 2u);
    EXPECT_EQ(Control<SimOpenHandles_t>("SimOpenHandles")(), 2u);
}

TEST_F(STMassBackEnd, DevicesWhoseInquiryFailsStillGetARecord)
{
    Control<SimAddDisk_t>("SimAddDisk")(0);
    Control<SimAddDisk_t>("SimAddDisk")(1);
    Control<SimSetFault_t>("SimSetFault")(0, kStandinFaultInquiryFails);
    Control<SimSetFault_t>("SimSetFault")(1, kStandinFaultUnreachable);
    ASSERT_EQ(Enumerate(), 2);
    for (const DeviceRecord *r : records) {
        EXPECT_STREQ(r->VID, "");
        EXPECT_STREQ(r->PID, "");
        EXPECT_STREQ(r->Revision, "");
    }
    EXPECT_EQ(OD_GetSenseCode(records[0]), 0x052400);  // the INQUIRY's sense stays in the record
}

TEST_F(STMassBackEnd, CommandBlockCarriesTheCommandAsGiven)
{
    Control<SimAddDisk_t>("SimAddDisk")(0);
    Control<SimSetInfo_t>("SimSetInfo")(0, 1000, 'e');
    ASSERT_EQ(Enumerate(), 1);
    DeviceRecord *disk = records[0];
    uint8_t buffer[64] = {};
    const uint8_t inquiry[6] = {0x12, 0, 0, 0, 0x24, 0};
    const uint8_t twelve[12] = {0xFE, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    struct Case {
        const uint8_t *cdb;
        int cdbLength;
        uint32_t dataLength;
        uint8_t *data;
        uint8_t direction;
        uint8_t directionIn;
    };
    const Case cases[] = {
        {inquiry, 6, 36, buffer, 1, 1},
        {twelve, 12, 24, buffer, 0, 0},
        {twelve, 12, 24, buffer, 2, 0},  // any direction but 1 is out
        {twelve, 12, 0, nullptr, 1, 1},  // no data
    };
    for (const Case &c : cases) {
        ClearCalls();
        test::ClearTraces();
        OD_DeviceIO(disk, c.cdb, c.cdbLength, c.dataLength, c.data, c.direction, nullptr);
        const auto sends = CallsOf("STMass_SendCommand");
        ASSERT_EQ(sends.size(), 1u);
        EXPECT_EQ(sends[0].args[0], disk->BackEndId);
        EXPECT_EQ(sends[0].args[1], disk->Handle);
        EXPECT_EQ(sends[0].args[3], 5000u);
        const STMassCommand block = Block(sends[0]);
        EXPECT_EQ(block.CdbLength, c.cdbLength);
        uint8_t cdb[16] = {};
        std::memcpy(cdb, c.cdb, static_cast<size_t>(c.cdbLength));
        EXPECT_EQ(std::memcmp(block.Cdb, cdb, 16), 0) << "CDB bytes past the length are zero";
        EXPECT_EQ(block.DirectionIn, c.directionIn);
        EXPECT_EQ(FieldValue(block.DataPointer), c.data);
        EXPECT_EQ(FieldValue(block.DataLength), c.dataLength);
        EXPECT_EQ(block.SenseLength, 16);
        const uint8_t zero[16] = {};
        EXPECT_EQ(std::memcmp(block.SenseBuffer, zero, 16), 0);
        char trace[80];
        std::snprintf(trace, sizeof trace, "OD_DeviceIO_98()  HANDLE=%d   DriveLetter=%c  ", int(disk->Handle), 'E');
        EXPECT_EQ(test::Traces(), std::vector<std::string>{trace});
    }
}

TEST_F(STMassBackEnd, SenseBytesAreClearedAndSixteenCopied)
{
    Control<SimAddDisk_t>("SimAddDisk")(0);
    ASSERT_EQ(Enumerate(), 1);
    DeviceRecord *disk = records[0];
    const uint8_t inquiry[6] = {0x12, 0, 0, 0, 0x24, 0};
    const uint8_t vendor[12] = {0xFE};
    uint8_t buffer[36];
    struct Case {
        const uint8_t *cdb;
        int cdbLength;
        uint32_t sendResult;
        int expected;
        int senseCode;
    };
    const Case cases[] = {
        {inquiry, 6, 1, 1, 0},
        {vendor, 12, 1, 0, 0x052000},  // carried out, but CHECK CONDITION
        {inquiry, 6, 0, 0, 0},         // the library reports a failure
        {inquiry, 6, 7, 0, 0},         // any result but 1 is a failure
    };
    for (const Case &c : cases) {
        Control<SimSetSendResult_t>("SimSetSendResult")(0, c.sendResult);
        std::memset(disk->SenseData, 0xAA, sizeof disk->SenseData);
        EXPECT_EQ(OD_DeviceIO(disk, c.cdb, c.cdbLength, sizeof buffer, buffer, 1, nullptr), c.expected);
        EXPECT_EQ(OD_GetSenseCode(disk), c.senseCode);
        for (int i = 16; i < 32; ++i)
            ASSERT_EQ(disk->SenseData[i], 0) << "byte " << i;
        if (c.senseCode != 0) {
            EXPECT_EQ(disk->SenseData[0], 0x70);
            EXPECT_EQ(disk->SenseData[7], 10);
        }
    }
}

TEST_F(STMassBackEnd, CloseGivesUpOnlyThatRecordsOpen)
{
    Control<SimAddDisk_t>("SimAddDisk")(0);
    ASSERT_EQ(Enumerate(), 1);
    ASSERT_EQ(Enumerate(), 1);  // the same device opened a second time
    ASSERT_NE(records[0]->Handle, records[1]->Handle);
    const uint32_t id = records[1]->BackEndId, handle = records[1]->Handle;
    ClearCalls();
    OD_CloseDevice(records[1]);
    records.pop_back();
    const auto closes = CallsOf("STMass_CloseDevice");
    ASSERT_EQ(closes.size(), 1u);
    EXPECT_EQ(closes[0].args[0], id);
    EXPECT_EQ(closes[0].args[1], handle);
    EXPECT_EQ(Control<SimOpenHandles_t>("SimOpenHandles")(), 1u);
    // The first open still carries commands.
    uint8_t buffer[36] = {};
    EXPECT_EQ(OD_Inquiry(records[0], buffer, 36), 1);
}

TEST_F(STMassBackEnd, CloseAndEnumerationPrepareAnUnloadedLibrary)
{
    Control<SimAddDisk_t>("SimAddDisk")(0);
    ASSERT_EQ(Enumerate(), 1);
    DeviceRecord *record = records[0];
    records.clear();
    FreeDll_98();
    // The library cannot be prepared: the record is left as it is.
    SetResource(101, {});
    std::remove((systemDir + "/DeviceIF.DLL").c_str());  // no copy to find either
    const DeviceRecord before = *record;
    OD_CloseDevice(record);
    EXPECT_EQ(std::memcmp(&before, record, sizeof before), 0);
    EXPECT_EQ(STMassLibrary.Module, nullptr);
    EXPECT_EQ(Enumerate(), 0);
    // Now it can: the close prepares it, then closes and frees.
    SetResource(101, test::StandinBytes("DeviceIF"));
    test::ClearTraces();
    OD_CloseDevice(record);
    ASSERT_NE(STMassLibrary.Module, nullptr);
    EXPECT_EQ(Entries(Calls()), std::vector<std::string>{"STMass_CloseDevice"});
    EXPECT_EQ(test::Traces(),
              std::vector<std::string>{"Load Dll DEVICEIF.DLL  succeeds and GetProcAddress succeeds!   "});
}

}  // namespace
