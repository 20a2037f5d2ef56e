// SPDX-License-Identifier: BSD-3-Clause
// The transport core: choice of OsKind, dispatch, sense codes, INQUIRY.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/native/sim_fixture.h"
#include "transport/core.h"

namespace {

struct VersionCase {
    DWORD platformId;
    DWORD minor;
    BOOL ok;
    int expected;
};

TEST(OsKindChoice, FollowsPlatformAndMinorVersion)
{
    const VersionCase cases[] = {
        {VER_PLATFORM_WIN32_WINDOWS, 10, TRUE, OS_98},  {VER_PLATFORM_WIN32_WINDOWS, 90, TRUE, OS_ME},
        {VER_PLATFORM_WIN32_WINDOWS, 0, TRUE, OS_NT},  // first release of the family
        {VER_PLATFORM_WIN32_WINDOWS, 11, TRUE, OS_NT},  {VER_PLATFORM_WIN32_NT, 10, TRUE, OS_NT},
        {VER_PLATFORM_WIN32_NT, 90, TRUE, OS_NT},       {VER_PLATFORM_WIN32s, 10, TRUE, OS_NT},
        {VER_PLATFORM_WIN32_WINDOWS, 10, FALSE, OS_NT},  // failed query
    };
    for (const VersionCase &c : cases) {
        OSVERSIONINFOA v{};
        v.dwOSVersionInfoSize = sizeof v;
        v.dwPlatformId = c.platformId;
        v.dwMajorVersion = 4;
        v.dwMinorVersion = c.minor;
        EXPECT_EQ(ChooseOsKind(c.ok, v), c.expected) << "platform " << c.platformId << " minor " << c.minor;
    }
}

TEST(OsKindChoice, AttachReadsTheReportedVersion)
{
    platform::SetReportedVersion(VER_PLATFORM_WIN32_NT, 6, 1);
    TransportProcessAttach(LibraryModule);
    EXPECT_EQ(OsKind, OS_NT);
    platform::SetReportedVersion(VER_PLATFORM_WIN32_WINDOWS, 4, 10, /*fails=*/true);
    TransportProcessAttach(LibraryModule);
    EXPECT_EQ(OsKind, OS_NT);
    platform::SetReportedVersion(VER_PLATFORM_WIN32_NT, 5, 1);
}

TEST(SenseCode, IgnoresFlagBitsOfByteTwo)
{
    DeviceRecord record{};
    record.SenseData[0] = 0xF0;  // response code and valid bit: not part of the code
    record.SenseData[2] = 0x25;  // filemark/EOM/ILI bits plus sense key 5
    record.SenseData[12] = 0x20;
    record.SenseData[13] = 0x00;
    EXPECT_EQ(OD_GetSenseCode(&record), 5 * 65536 + 0x20 * 256);
    record.SenseData[2] = 0xE6;
    record.SenseData[12] = 0x29;
    record.SenseData[13] = 0x01;
    EXPECT_EQ(OD_GetSenseCode(&record), 0x062901);
    EXPECT_EQ(OD_GetSenseCode(nullptr), -1);
}

TEST(Dispatch, NoRecordFailsWithoutReachingABackEnd)
{
    const uint8_t cdb[6] = {0x12, 0, 0, 0, 36, 0};
    uint8_t data[36] = {};
    EXPECT_EQ(OD_DeviceIO(nullptr, cdb, 6, 36, data, kDirectionIn, nullptr), 0);
    OD_CloseDevice(nullptr);  // accepted, nothing happens
    int count = 7;
    DiskInit(nullptr, 60, &count);
    EXPECT_EQ(count, 0);
}

class InquiryTest : public test::SimFixture {};

TEST_F(InquiryTest, AlwaysAsksForThirtySixBytes)
{
    auto disk = AddDisk(0);
    DeviceRecord *list[4] = {};
    int count = 0;
    DiskInit(list, 4, &count);
    ASSERT_EQ(count, 1);
    disk->ClearLog();
    uint8_t buffer[64] = {};
    EXPECT_EQ(OD_Inquiry(list[0], buffer, 8), 1);
    const auto log = disk->Log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].cdb, (std::vector<uint8_t>{0x12, 0x00, 0x00, 0x00, 0x24, 0x00}));
    EXPECT_EQ(log[0].dataLength, 8u);
    EXPECT_EQ(std::string(list[0]->VID), "SIMDISK ");
    EXPECT_EQ(std::string(list[0]->PID), "Plain disk      ");
    EXPECT_EQ(std::string(list[0]->Revision), "1.00");
    OD_CloseDevice(list[0]);
}

}  // namespace
