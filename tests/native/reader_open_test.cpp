// SPDX-License-Identifier: BSD-3-Clause
// Reader slots: selection among devices, names, modes and markers.
#include <gtest/gtest.h>

#include <string>

#include "reader/reader_slots.h"
#include "tests/native/sim_fixture.h"

namespace {

const std::string kShare = "SHARE OPEN MUTEX STRING 2004.01.31_3F1C0686-E598-4F67-84EB-45D24A1FA502";
const std::string kPrivate = "PRIVATE OPEN MUTEX STRING 2004.01.313F1C0686-E598-4F67-84EB-45D24A1FA502";

// Whether some handle to the named mutex exists (in any process).
bool MarkerExists(const std::string &name)
{
    HANDLE h = CreateMutexA(nullptr, FALSE, name.c_str());
    const bool existed = h != nullptr && GetLastError() == ERROR_ALREADY_EXISTS;
    if (h != nullptr)
        CloseHandle(h);
    return existed;
}

class ReaderOpen : public test::SimFixture {};

TEST_F(ReaderOpen, KeepsTheNthReaderAmongDisksAndReleasesTheRest)
{
    AddDisk(0);
    AddReader(1);
    AddDisk(2);
    AddReader(3);
    AddDisk(4);
    EXPECT_EQ(CT_open("USB2", 1, 0), 2);
    ASSERT_NE(g_ReaderSlots[2].Record, nullptr);
    EXPECT_EQ(g_ReaderSlots[2].Record->DriveLetter, '3');
    EXPECT_EQ(std::string(g_ReaderSlots[2].Record->VID), "SIMREAD ");
    EXPECT_EQ(drives->Drives().OpenCount(), 1);  // only the kept reader stays open
    EXPECT_EQ(CT_open("USB1", 1, 0), 1);
    EXPECT_EQ(g_ReaderSlots[1].Record->DriveLetter, '1');
    EXPECT_EQ(drives->Drives().OpenCount(), 2);
}

TEST_F(ReaderOpen, DevicesWithoutTheReaderIdAreNeverCounted)
{
    const sim::IdentityAnswer wrong[] = {sim::IdentityAnswer::Rejected, sim::IdentityAnswer::Zeros,
                                         sim::IdentityAnswer::Other, sim::IdentityAnswer::OffByOne};
    unsigned drive = 0;
    for (sim::IdentityAnswer answer : wrong)
        AddReader(drive++)->identityAnswer = answer;
    auto good = AddReader(drive);
    EXPECT_EQ(CT_open("USB1", 0, 0), 1);
    EXPECT_EQ(g_ReaderSlots[1].Record->DriveLetter, '0' + drive);
    // The identity command: 12 bytes, 0xEE, allocation length 24 in byte 6.
    const auto log = good->Log();
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[1].cdb, (std::vector<uint8_t>{0xEE, 0, 0, 0, 0, 0, 24, 0, 0, 0, 0, 0}));
    EXPECT_EQ(log[1].direction, 1);
    EXPECT_EQ(log[1].dataLength, 24u);
    CT_close(1);
    // With one reader, the second is missing and every record is released.
    EXPECT_EQ(CT_open("USB2", 1, 0), -1);
    EXPECT_EQ(drives->Drives().OpenCount(), 0);
    EXPECT_FALSE(MarkerExists(kShare + "USB2"));
}

TEST_F(ReaderOpen, NamesThatNameNoReaderAreRefusedWithoutMarkers)
{
    AddReader(0);
    const std::string longName = "USB1" + std::string(296, 'x');  // 300 characters
    const char *refused[] = {"USB", "USB0", "USBD", "USBa", "ABC1", "", "US", longName.c_str()};
    for (const char *name : refused) {
        EXPECT_EQ(CT_open(name, 1, 0), -1) << name;
        EXPECT_EQ(CT_open(name, 2, 0), -1) << name;
    }
    EXPECT_EQ(CT_open(nullptr, 1, 0), -1);
    for (const char *suffix : {"USB0", "USBD", "USBA"}) {
        EXPECT_FALSE(MarkerExists(kShare + suffix)) << suffix;
        EXPECT_FALSE(MarkerExists(kPrivate + suffix)) << suffix;
    }
    EXPECT_EQ(drives->Drives().TotalOpens(), 0);  // nothing was enumerated
}

TEST_F(ReaderOpen, MarkerNamesCarryTheUpperCasedName)
{
    AddReader(0);
    EXPECT_EQ(CT_open("usb1", 1, 0), 1);
    EXPECT_TRUE(MarkerExists(kShare + "USB1"));
    CT_close(1);
    EXPECT_FALSE(MarkerExists(kShare + "USB1"));
    EXPECT_EQ(CT_open("USB1x", 2, 0), 1);
    EXPECT_TRUE(MarkerExists(kPrivate + "USB1X"));
    EXPECT_FALSE(MarkerExists(kPrivate + "USB1"));
}

TEST_F(ReaderOpen, TenthReaderAndSwitchingNamesBySlotNumber)
{
    for (unsigned d = 0; d < 10; ++d)
        AddReader(d);
    EXPECT_EQ(CT_open("USB:", 1, 0), 10);
    EXPECT_EQ(g_ReaderSlots[10].Record->DriveLetter, '9');
    EXPECT_TRUE(MarkerExists(kShare + "USB:"));
    SetUsbOpenMode(10, 0);
    EXPECT_EQ(GetUsbOpenMode(10), 2);
    EXPECT_TRUE(MarkerExists(kPrivate + "USB10"));
    EXPECT_FALSE(MarkerExists(kShare + "USB:"));
}

TEST_F(ReaderOpen, ModeStateTable)
{
    AddReader(0);
    AddReader(1);
    EXPECT_EQ(GetUsbOpenMode(1), 16);
    EXPECT_EQ(CT_open("USB1", 1, 0), 1);
    EXPECT_EQ(GetUsbOpenMode(1), 1);
    EXPECT_EQ(GetUsbOpenMode(257), 1);    // low 8 bits name the slot
    EXPECT_EQ(CT_open("USB1", 1, 0), 1);  // again: same slot, one marker
    SetUsbOpenMode(1, 0);
    EXPECT_EQ(GetUsbOpenMode(1), 2);
    EXPECT_TRUE(MarkerExists(kPrivate + "USB1"));
    EXPECT_FALSE(MarkerExists(kShare + "USB1"));
    SetUsbOpenMode(1, 0);
    EXPECT_EQ(GetUsbOpenMode(1), 1);
    CT_close(1);
    EXPECT_EQ(GetUsbOpenMode(1), 16);
    EXPECT_FALSE(MarkerExists(kShare + "USB1"));

    // Mode 0 keeps no marker; neither a re-open with mode 1 nor a switch adds one.
    EXPECT_EQ(CT_open("USB2", 0, 0), 2);
    EXPECT_EQ(GetUsbOpenMode(2), 16);
    EXPECT_EQ(CT_open("USB2", 1, 0), 2);
    EXPECT_EQ(GetUsbOpenMode(2), 16);
    SetUsbOpenMode(2, 0);
    EXPECT_EQ(GetUsbOpenMode(2), 16);
    EXPECT_FALSE(MarkerExists(kShare + "USB2"));

    // Numbers that name no slot.
    EXPECT_EQ(GetUsbOpenMode(20), 16);
    EXPECT_EQ(GetUsbOpenMode(-1), 16);
    SetUsbOpenMode(200, 0);
    EXPECT_EQ(CT_close(-5), 0);
    EXPECT_EQ(CT_close(20), 0);
}

TEST_F(ReaderOpen, OwnPrivateMarkerRefusesAReopen)
{
    AddReader(0);
    EXPECT_EQ(CT_open("USB1", 2, 0), 1);
    EXPECT_EQ(GetUsbOpenMode(1), 2);
    EXPECT_EQ(CT_open("USB1", 2, 0), -1);
    EXPECT_EQ(CT_open("USB1", 1, 0), -1);
    EXPECT_EQ(GetUsbOpenMode(1), 2);  // the open slot is untouched
    EXPECT_NE(g_ReaderSlots[1].Record, nullptr);
}

TEST_F(ReaderOpen, TraceTexts)
{
    AddReader(0);
    EXPECT_EQ(CT_open("USB1", 1, 0), 1);
    test::ClearTraces();
    SetUsbOpenMode(1, 0);
    CT_close(1);
    EXPECT_EQ(test::Traces(), (std::vector<std::string>{"SetUsbOpenMode()____________", "CT_close()____________"}));
}

TEST(NamedMutex, RefusesWhatWindowsRefuses)
{
    platform::SetMutexDirectory(test::PrivateMutexDirectory().c_str());
    EXPECT_EQ(CreateMutexA(nullptr, FALSE, std::string(261, 'a').c_str()), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_FILENAME_EXCED_RANGE);
    EXPECT_EQ(CreateMutexA(nullptr, FALSE, "a\\b"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_BAD_PATHNAME);
    // Caller text never becomes a path: slashes and dots are just characters.
    HANDLE h = CreateMutexA(nullptr, FALSE, "../../etc/passwd");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    HANDLE again = CreateMutexA(nullptr, FALSE, "../../etc/passwd");
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    CloseHandle(again);
    CloseHandle(h);
    h = CreateMutexA(nullptr, FALSE, "../../etc/passwd");
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);  // gone once every handle closed
    CloseHandle(h);
}

}  // namespace
