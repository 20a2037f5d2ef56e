// SPDX-License-Identifier: BSD-3-Clause
// The support library of Windows 98 (DeviceIF.DLL) or ME (WNASPI32.DLL),
// under a Wine prefix that reports that version: written, loaded, used and
// unloaded by the built TALVEN.dll. SUITE_98 or SUITE_ME picks the library.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/wine/support/support_wine.h"

namespace {

using namespace support;

#if defined(SUITE_98)
const char kFile[] = "DeviceIF.DLL";
const char kStandin[] = "DeviceIF";
const char kStandinWithoutEntry[] = "DeviceIF_lacking";  // six of the seven STMass names
#else
const char kFile[] = "WNASPI32.DLL";
const char kStandin[] = "WNASPI32";
const char kStandinWithoutEntry[] = "DeviceIF";  // no SendASPI32Command
#endif

using CtOpen = int(__stdcall *)(const char *, int, int);
using CtClose = int(__stdcall *)(int);

class SupportLibrary : public ::testing::Test {
protected:
    // Each case starts without a copy in any of the three directories.
    void SetUp() override
    {
        for (const std::string &dir : {SystemDirectory(), WindowsDirectory(), CurrentDirectory()})
            ASSERT_TRUE(Remove(dir + "\\" + kFile)) << dir;
        systemCopy = SystemDirectory() + "\\" + kFile;
    }
    void TearDown() override { Remove(systemCopy); }

    static void AddDevices()
    {
        Control<SimReset_t>(kFile, "SimReset")();
        // Probe / index 9 and 10: host adapter 1, targets 1 and 2 for ASPI.
        Control<SimAddDisk_t>(kFile, "SimAddDisk")(0);
        Control<SimAddReader_t>(kFile, "SimAddReader")(9);
        Control<SimAddReader_t>(kFile, "SimAddReader")(10);
    }

    std::string systemCopy;
};

TEST_F(SupportLibrary, WritesItsStandInOverAnOlderFileLoadsItAndUnloadsAtDetach)
{
    ASSERT_TRUE(WriteBytes(systemCopy, std::vector<unsigned char>(5000, 0x4F)));
    Talven talven(TestDll());
    // Ours, from the file just written, and no builtin of the same name.
    EXPECT_TRUE(SamePath(LoadedPath(kFile), systemCopy)) << LoadedPath(kFile);
    EXPECT_NE(Control<SimReset_t>(kFile, "SimReset"), nullptr);
    EXPECT_EQ(ReadBytes(systemCopy), ReadBytes(StandinFile(kStandin)));
    EXPECT_FALSE(Exists(WindowsDirectory() + "\\" + kFile));
    EXPECT_FALSE(Exists(CurrentDirectory() + "\\" + kFile));
    talven.Free();
    EXPECT_TRUE(Unloaded(kFile));
}

TEST_F(SupportLibrary, EnumeratesThroughTheStandInAndExchangesApdus)
{
    Talven talven(TestDll());
    ASSERT_NE(GetModuleHandleA(kFile), nullptr);
    AddDevices();
    const CtOpen open = talven.Export<CtOpen>("CT_open");
    const CtClose close = talven.Export<CtClose>("CT_close");
    EXPECT_EQ(open("USB2", 1, 0), 2);  // the second reader, after the disk and the first reader
    EXPECT_EQ(open("USB1", 1, 0), 1);
    EXPECT_EQ(open("USB3", 1, 0), -1);
    ExchangeApdus(talven, 1);
    ExchangeApdus(talven, 2);
    const std::vector<StandinCall> calls = Calls(kFile);
#if defined(SUITE_98)
    EXPECT_EQ(Control<SimOpenHandles_t>(kFile, "SimOpenHandles")(), 2u);  // the disk's open was closed
    bool sawInquiry = false, sawTwelve = false;
    for (const StandinCall &c : calls) {
        if (std::strcmp(c.entry, "STMass_SendCommand") != 0)
            continue;
        ASSERT_EQ(c.blockSize, 43u);
        EXPECT_EQ(c.args[3], 5000u);
        const unsigned char *b = c.block;
        EXPECT_EQ(b[26], 16);  // SenseLength
        for (int i = 27; i < 43; ++i)
            ASSERT_EQ(b[i], 0) << "SenseBuffer is zero when handed over";
        uint32_t pointer, length;
        std::memcpy(&pointer, b + 18, 4);
        std::memcpy(&length, b + 22, 4);
        if (b[1] == 0x12 && !sawInquiry) {
            sawInquiry = true;
            const unsigned char cdb[16] = {0x12, 0, 0, 0, 0x24, 0};
            EXPECT_EQ(b[0], 6);
            EXPECT_EQ(std::memcmp(b + 1, cdb, 16), 0);
            EXPECT_EQ(b[17], 1);
            EXPECT_NE(pointer, 0u);
            EXPECT_EQ(length, 36u);
        }
        if (b[0] == 12) {
            sawTwelve = true;
            for (int i = 13; i < 17; ++i)
                ASSERT_EQ(b[i], 0) << "CDB bytes 12 to 15 stay zero";
            EXPECT_LE(b[17], 1);
        }
    }
    EXPECT_TRUE(sawInquiry);
    EXPECT_TRUE(sawTwelve);
#else
    bool sawProbe10 = false, sawOut = false, sawLater = false, sawAtOnce = false;
    for (const StandinCall &c : calls) {
        ASSERT_EQ(c.blockSize, 80u);
        const unsigned char *b = c.block;
        (c.completedLater ? sawLater : sawAtOnce) = true;
        EXPECT_EQ(b[0], 0x02);  // SC_EXEC_SCSI_CMD
        EXPECT_EQ(b[1], 0);     // SRB_Status: pending when handed over
        EXPECT_TRUE(b[3] == 0x48 || b[3] == 0x50) << int(b[3]);
        sawOut |= b[3] == 0x50;
        EXPECT_EQ(b[20], 14);  // SRB_SenseLen
        uint32_t event;
        std::memcpy(&event, b + 24, 4);
        EXPECT_NE(event, 0u);  // SRB_PostProc
        for (int i : {4, 5, 6, 7, 9, 10, 11, 22, 23})
            ASSERT_EQ(b[i], 0) << "byte " << i;
        for (int i = 28; i < 48; ++i)
            ASSERT_EQ(b[i], 0) << "reserved byte " << i;
        for (int i = 48 + b[21]; i < 80; ++i)
            ASSERT_EQ(b[i], 0) << "byte " << i;
        if (b[2] == 1 && b[8] == 2 && b[48] == 0x12) {
            sawProbe10 = true;
            const unsigned char cdb[6] = {0x12, 0, 0, 0, 0x24, 0};
            uint32_t length, pointer;
            std::memcpy(&length, b + 12, 4);
            std::memcpy(&pointer, b + 16, 4);
            EXPECT_EQ(b[3], 0x48);
            EXPECT_EQ(b[21], 6);
            EXPECT_EQ(length, 36u);
            EXPECT_NE(pointer, 0u);
            EXPECT_EQ(std::memcmp(b + 48, cdb, 6), 0);
        }
    }
    EXPECT_TRUE(sawProbe10);
    EXPECT_TRUE(sawOut);
    EXPECT_TRUE(sawLater);  // both completion paths ran
    EXPECT_TRUE(sawAtOnce);
#endif
    EXPECT_EQ(close(1), 0);
    EXPECT_EQ(close(2), 0);
#if defined(SUITE_98)
    EXPECT_EQ(Control<SimOpenHandles_t>(kFile, "SimOpenHandles")(), 0u);
#endif
}

TEST_F(SupportLibrary, UsesTheWindowsDirectoryWhenTheSystemCopyCannotBeReplaced)
{
    const std::vector<unsigned char> old(5000, 0x4F);
    ASSERT_TRUE(WriteBytes(systemCopy, old));
    // Held open without write sharing: the library cannot create it again.
    const HANDLE held = CreateFileA(systemCopy.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const std::string windowsCopy = WindowsDirectory() + "\\" + kFile;
    {
        Talven talven(TestDll());
        EXPECT_TRUE(SamePath(LoadedPath(kFile), windowsCopy)) << LoadedPath(kFile);
        EXPECT_EQ(ReadBytes(windowsCopy), ReadBytes(StandinFile(kStandin)));
    }
    CloseHandle(held);
    EXPECT_EQ(ReadBytes(systemCopy), old);
    EXPECT_TRUE(Unloaded(kFile));
    EXPECT_TRUE(Remove(windowsCopy));
}

TEST_F(SupportLibrary, ReleaseBuildWithoutResourcesLoadsACopyOnTheSearchPath)
{
    ASSERT_TRUE(CopyFileA(StandinFile(kStandin).c_str(), systemCopy.c_str(), FALSE));
    const std::vector<unsigned char> before = ReadBytes(systemCopy);
    Talven talven(ReleaseDll());
    EXPECT_TRUE(SamePath(LoadedPath(kFile), systemCopy)) << LoadedPath(kFile);
    EXPECT_EQ(ReadBytes(systemCopy), before);
    EXPECT_FALSE(Exists(WindowsDirectory() + "\\" + kFile));
    AddDevices();
    EXPECT_EQ(talven.Export<CtOpen>("CT_open")("USB1", 1, 0), 1);
    ExchangeApdus(talven, 1);
    EXPECT_EQ(talven.Export<CtClose>("CT_close")(1), 0);
    talven.Free();
    EXPECT_TRUE(Unloaded(kFile));
}

TEST_F(SupportLibrary, ALibraryWithoutItsEntryPointsIsReleasedAgain)
{
    // The release build writes nothing, so the copy on the search path is the one tried.
    ASSERT_TRUE(CopyFileA(StandinFile(kStandinWithoutEntry).c_str(), systemCopy.c_str(), FALSE));
    Talven talven(ReleaseDll());
    EXPECT_EQ(GetModuleHandleA(kFile), nullptr);
    EXPECT_EQ(talven.Export<CtOpen>("CT_open")("USB1", 1, 0), -1);  // no devices without the library
    EXPECT_EQ(GetModuleHandleA(kFile), nullptr);
}

#if defined(SUITE_98)
TEST_F(SupportLibrary, AReaderThatFailsToOpenBetweenTwoOthersIsSkipped)
{
    Talven talven(TestDll());
    AddDevices();
    Control<SimAddReader_t>(kFile, "SimAddReader")(11);
    Control<SimSetFault_t>(kFile, "SimSetFault")(10, kStandinFaultOpenFails);
    const CtOpen open = talven.Export<CtOpen>("CT_open");
    const CtClose close = talven.Export<CtClose>("CT_close");
    EXPECT_EQ(open("USB1", 1, 0), 1);
    EXPECT_EQ(open("USB2", 1, 0), 2);
    EXPECT_EQ(open("USB3", 1, 0), -1);  // the third reader failed to open: it is not counted
    EXPECT_EQ(close(1), 0);
    ExchangeApdus(talven, 2);  // closing the first left the second's handle alone
    EXPECT_EQ(close(2), 0);
}
#else
TEST_F(SupportLibrary, RequestsRefusedUntouchedEndAtOnceAndLateOnesAreWaitedFor)
{
    Talven talven(TestDll());
    AddDevices();
    const CtOpen open = talven.Export<CtOpen>("CT_open");
    const CtClose close = talven.Export<CtClose>("CT_close");
    // As Wine's own layer does: 0xE0 for every request, which stays pending.
    Control<SimSetCompletion_t>(kFile, "SimSetCompletion")(kStandinRefuse);
    EXPECT_EQ(open("USB1", 1, 0), -1);
    Control<SimSetCompletion_t>(kFile, "SimSetCompletion")(kStandinAtOnce);
    EXPECT_EQ(open("USB1", 1, 0), 1);
    // Every request completes 300 ms after it was handed over: within the wait.
    Control<SimSetCompletion_t>(kFile, "SimSetCompletion")(kStandinLate);
    ExchangeApdus(talven, 1);
    EXPECT_EQ(close(1), 0);
}
#endif

}  // namespace
