// SPDX-License-Identifier: BSD-3-Clause
// The real talven.exe under the Windows 98 kind: it loads the test build of
// TALVEN.dll from its own directory, which writes and loads the stand-in
// DeviceIF.DLL; the stand-in's devices come from TALVEN_STANDIN_DEVICES.
// No drive is reachable on this kind: the pass-through back end is not used.
#include <gtest/gtest.h>

#include <string>

#include "tests/wine/support/support_wine.h"

#ifndef TALVEN_EXE
#  error "TALVEN_EXE must name the built talven.exe"
#endif

namespace {

struct ProgramRun {
    DWORD exitCode = 0xFFFFFFFF;
    std::string out;
};

class TalvenExe : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        char temp[MAX_PATH];
        GetTempPathA(sizeof temp, temp);
        dir_ = std::string(temp) + "talven-exe-win98";
        CreateDirectoryA(dir_.c_str(), nullptr);
        ASSERT_TRUE(CopyFileA(support::WindowsPath(TALVEN_EXE).c_str(), (dir_ + "\\talven.exe").c_str(), FALSE));
        ASSERT_TRUE(CopyFileA(support::TestDll().c_str(), (dir_ + "\\TALVEN.dll").c_str(), FALSE));
        for (const std::string &d : {support::SystemDirectory(), support::WindowsDirectory()})
            ASSERT_TRUE(support::Remove(d + "\\DeviceIF.DLL"));
        SetEnvironmentVariableA("TALVEN_STANDIN_DEVICES", "dr");  // a disk, then a reader
    }

    static ProgramRun Talven(const std::string &arguments)
    {
        ProgramRun run;
        SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
        HANDLE readEnd = nullptr;
        HANDLE writeEnd = nullptr;
        if (!CreatePipe(&readEnd, &writeEnd, &sa, 0))
            return run;
        SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
        STARTUPINFOA si{};
        si.cb = sizeof si;
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        si.hStdOutput = writeEnd;
        si.hStdError = writeEnd;
        std::string command = "\"" + dir_ + "\\talven.exe\" " + arguments;
        PROCESS_INFORMATION pi{};
        const BOOL started =
            CreateProcessA(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr, dir_.c_str(), &si, &pi);
        CloseHandle(writeEnd);
        if (started) {
            char buffer[512];
            DWORD got = 0;
            while (ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr) && got > 0)
                run.out.append(buffer, got);
            WaitForSingleObject(pi.hProcess, 60000);
            GetExitCodeProcess(pi.hProcess, &run.exitCode);
            CloseHandle(pi.hProcess);
            CloseHandle(pi.hThread);
        }
        CloseHandle(readEnd);
        return run;
    }

    static std::string dir_;
};
std::string TalvenExe::dir_;

TEST_F(TalvenExe, ListAtrApduAndSha1ThroughTheStandIn)
{
    const ProgramRun list = Talven("list");
    EXPECT_EQ(list.exitCode, 0u) << list.out;
    EXPECT_NE(list.out.find("USB1"), std::string::npos) << list.out;
    EXPECT_EQ(list.out.find("USB2"), std::string::npos) << list.out;  // the disk is no reader

    const ProgramRun atr = Talven("atr -r USB1");
    EXPECT_EQ(atr.exitCode, 0u) << atr.out;
    EXPECT_NE(atr.out.find("3B 02 14 50"), std::string::npos) << atr.out;

    // SELECT EF 0101, then READ BINARY of its first bytes ("Demo").
    const ProgramRun apdu = Talven("apdu -r USB1 \"00 A4 00 0C 02 01 01\" 00B0000004");
    EXPECT_EQ(apdu.exitCode, 0u) << apdu.out;
    EXPECT_NE(apdu.out.find("44 65 6D 6F  90 00"), std::string::npos) << apdu.out;

    const ProgramRun sha1 = Talven("sha1 616263");  // FIPS 180-1 appendix A
    EXPECT_EQ(sha1.exitCode, 0u) << sha1.out;
    EXPECT_NE(sha1.out.find("A9993E364706816ABA3E25717850C26C9CD0D89D"), std::string::npos) << sha1.out;

    const ProgramRun bad = Talven("apdu -r USB1 00A4G0");
    EXPECT_EQ(bad.exitCode, 3u) << bad.out;  // bad hex

    // What the DLL wrote and loaded is our stand-in.
    EXPECT_EQ(support::ReadBytes(support::SystemDirectory() + "\\DeviceIF.DLL"),
              support::ReadBytes(support::StandinFile("DeviceIF")));
}

}  // namespace
