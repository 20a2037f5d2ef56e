// SPDX-License-Identifier: BSD-3-Clause
// talven.exe's command code under Wine: the entry-point table filled from
// the built TALVEN.dll, whose drive functions the harness intercepts, so
// every command runs on simulated readers and never on a real drive.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "sim/card.h"
#include "tests/wine/harness/harness.h"
#include "tools/exit_codes.h"
#include "tools/tool.h"

namespace {

struct Result {
    int code;
    std::string out;
    std::string err;
};

class WineTool : public ::testing::Test {
protected:
    void SetUp() override
    {
        talven = harness::LoadTalven();
        std::string missing;
        ASSERT_TRUE(tool::ApiFromModule(talven, &api, &missing)) << missing;
    }

    Result Run(const std::vector<std::string> &argv)
    {
        std::ostringstream out, err;
        const int code = tool::RunTool(argv, api, out, err);
        return Result{code, out.str(), err.str()};
    }

    HMODULE talven = nullptr;
    tool::TalvenApi api;
};

TEST_F(WineTool, WithoutSimulatedDrivesNoReaderIsFound)
{
    const Result r = Run({"list"});
    EXPECT_EQ(r.code, tool::kExitNoReader);
    EXPECT_EQ(r.err, "talven: no reader found\n");
    EXPECT_EQ(Run({"atr"}).code, tool::kExitNoReader);
}

TEST_F(WineTool, ListAtrAndApduOnSimulatedReaders)
{
    sim::World world;
    world.Attach(0, std::make_shared<sim::Disk>());
    auto first = std::make_shared<sim::Reader>();
    auto card = sim::MakeDemoCard();
    first->InsertCard(card);
    world.Attach(3, first);
    auto second = std::make_shared<sim::Reader>();
    second->InsertCard(sim::MakeDemoCard());
    world.Attach(6, second);
    harness::DriveHooks hooks(talven, world);
    ASSERT_TRUE(hooks.Installed());

    // The DLL has no export for INQUIRY texts: names and states only.
    Result r = Run({"list"});
    EXPECT_EQ(r.code, tool::kExitOk) << r.err;
    EXPECT_EQ(r.out, "USB1   available\nUSB2   available\n");

    // A private marker held elsewhere: the system's own named mutex.
    HANDLE marker =
        CreateMutexA(nullptr, FALSE, "PRIVATE OPEN MUTEX STRING 2004.01.313F1C0686-E598-4F67-84EB-45D24A1FA502USB1");
    ASSERT_NE(marker, nullptr);
    EXPECT_EQ(Run({"list", "--json"}).out,
              "{\"readers\":[{\"name\":\"USB1\",\"number\":1,\"state\":\"private\"},"
              "{\"name\":\"USB2\",\"number\":2,\"state\":\"available\"}]}\n");
    r = Run({"atr"});
    EXPECT_EQ(r.code, tool::kExitReaderBusy);
    EXPECT_EQ(r.err, "talven: reader USB1 is open in private mode in another process\n");
    CloseHandle(marker);

    EXPECT_EQ(Run({"atr"}).out, "3B 02 14 50\n");
    r = Run({"apdu", "-r", "USB1", "00 A4 00 0C 02 01 02", "00B0000003"});
    EXPECT_EQ(r.code, tool::kExitOk) << r.err;
    EXPECT_EQ(r.out, "> 00 A4 00 0C 02 01 02\n< 90 00  success\n> 00 B0 00 00 03\n< 00 01 02  90 00  success\n");
    r = Run({"apdu", "00A4000C020999", "00B0000003"});
    EXPECT_EQ(r.code, tool::kExitCardStatus);
    EXPECT_EQ(r.out, "> 00 A4 00 0C 02 09 99\n< 6A 82  file not found\n");

    // Bad input: refused before the reader is opened.
    card->ClearReceived();
    first->ClearLog();
    r = Run({"apdu", "00A4000C02010"});
    EXPECT_EQ(r.code, tool::kExitBadHex);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(card->ReceivedApdus().empty());
    EXPECT_TRUE(first->Log().empty());
    EXPECT_EQ(Run({"atr", "-r", "USB3"}).code, tool::kExitNoReader);

    EXPECT_EQ(hooks.Server().OpenCount(), 0);
    EXPECT_EQ(hooks.RefusedDeviceOpens(), 0);
}

// A script through the DLL's exchange export: 61 xx and 6C xx come through
// the tunnel as bare status words, and the follow-ups go out; the trace of
// talven.exe times each library call, as the DLL shows no SCSI commands.
TEST_F(WineTool, ScriptPingAndTraceThroughTheDll)
{
    sim::World world;
    auto reader = std::make_shared<sim::Reader>();
    auto card = sim::MakeDemoCard();
    reader->InsertCard(card);
    world.Attach(2, reader);
    harness::DriveHooks hooks(talven, world);
    ASSERT_TRUE(hooks.Installed());

    char dir[MAX_PATH], path[MAX_PATH];
    ASSERT_NE(GetTempPathA(sizeof dir, dir), 0u);
    ASSERT_NE(GetTempFileNameA(dir, "tls", 0, path), 0u);
    FILE *f = std::fopen(path, "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("reset # expect 3B 02 14 50\r\n"
               "00 A4 04 00 07 F0 54 41 4C 56 45 4E # expect 61 10\r\n"
               "00 84 00 00 00 # expect * 90 00\r\n",
               f);
    std::fclose(f);
    Result r = Run({"script", "--trace=scsi", path});
    DeleteFileA(path);
    EXPECT_EQ(r.code, tool::kExitOk) << r.err;
    EXPECT_NE(r.out.find("2 > 00 C0 00 00 10  (GET RESPONSE)\n"
                         "2 < 6F 0E 84 07 F0 54 41 4C 56 45 4E A5 03 88 01 01  90 00  success\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("3 > 00 84 00 00 08  (Le from 6C)\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("3 of 3 lines run, 0 unexpected\n"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("> 00 84 00 00 00\n  call ICC_tsi_api: "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("< 6C 08  wrong Le: 8 bytes available  ("), std::string::npos) << r.err;
    EXPECT_EQ(card->ReceivedApdus().size(), 4u);  // the reset is no APDU

    card->ClearReceived();
    r = Run({"ping", "-n", "20"});
    EXPECT_EQ(r.code, tool::kExitOk) << r.err;
    EXPECT_NE(r.out.find("answer 90 00 (success): 20\n"), std::string::npos) << r.out;
    EXPECT_EQ(card->ReceivedApdus().size(), 20u);
    EXPECT_EQ(hooks.Server().OpenCount(), 0);
}

TEST_F(WineTool, CryptoCommandsThroughTheDll)
{
    // FIPS 180-1, appendix A: "abc".
    EXPECT_EQ(Run({"sha1", "616263"}).out, "A9993E364706816ABA3E25717850C26C9CD0D89D\n");
    // FIPS 81, appendix B: "Now is t" under 0123456789ABCDEF.
    EXPECT_EQ(Run({"des", "-e", "-k", "0123456789ABCDEF", "4E6F772069732074"}).out, "3FA40E8A984D4815\n");
    const Result r = Run({"retail-mac", "-k", "0123456789ABCDEF", "00"});
    EXPECT_EQ(r.code, tool::kExitBadLength);
}

}  // namespace
