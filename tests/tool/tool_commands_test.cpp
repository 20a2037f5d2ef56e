// SPDX-License-Identifier: BSD-3-Clause
// The talven program's commands in-process, on simulated readers: what they
// print, their exit codes, and that bad input never reaches the reader.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>

#include "reader/reader_api.h"
#include "sim/card.h"
#include "tests/native/sim_fixture.h"
#include "tests/tool/tool_fixture.h"
#include "tools/commands.h"
#include "tools/exit_codes.h"
#include "tools/tool.h"

namespace {

using Result = test::ToolResult;

class ToolCommands : public test::ToolFixture {
protected:
    // Another holder of a marker, as a second process would hold it.
    HANDLE HoldMarker(const char *prefix, const char *readerName)
    {
        HANDLE h = CreateMutexA(nullptr, FALSE, (std::string(prefix) + readerName).c_str());
        EXPECT_NE(h, nullptr);
        held.push_back(h);
        return h;
    }

    void TearDown() override
    {
        for (HANDLE h : held)
            CloseHandle(h);
        test::SimFixture::TearDown();
    }

    size_t DeviceCommands() const
    {
        size_t n = 0;
        for (const auto &d : world.Devices())
            n += d.second->Log().size();
        return n;
    }

    tool::TalvenApi api = tool::NativeApi();
    std::vector<HANDLE> held;
};

std::string Repeat(const std::string &s, int n)
{
    std::string r;
    for (int i = 0; i < n; ++i)
        r += s;
    return r;
}

const std::string kKey8 = "0123456789ABCDEF";
const std::string kKey16 = "0123456789ABCDEFFEDCBA9876543210";

struct BadInput {
    std::vector<std::string> argv;
    int code;
    const char *errorPart;  // a piece of the one error line
};

// Refused before CT_open: not even the identity command reaches a device.
TEST_F(ToolCommands, BadInputIsRefusedWithOneLineAndNothingSent)
{
    auto card = AddCardReader(1);
    const BadInput cases[] = {
        {{"apdu", "00A4 000"}, tool::kExitBadHex, "odd number of hex digits"},
        {{"apdu", "00A4XX00"}, tool::kExitBadHex, "'X' at position 5"},
        {{"apdu", "00A40000", "00B0 zz"}, tool::kExitBadHex, "APDU 2"},
        {{"apdu", "00 A4"}, tool::kExitBadLength, "at least CLA INS P1 P2"},
        {{"apdu", Repeat("00", 513)}, tool::kExitBadLength, "at most 512"},
        {{"apdu"}, tool::kExitUsage, "needs at least one APDU"},
        {{"apdu", "-r", "USB0", "00A40000"}, tool::kExitUnknownReader, "USB1 to USB19"},
        {{"apdu", "-r", "USB20", "00A40000"}, tool::kExitUnknownReader, "'USB20'"},
        {{"apdu", "-r", "0", "00A40000"}, tool::kExitUnknownReader, "1 to 19"},
        {{"apdu", "-r", "20", "00A40000"}, tool::kExitUnknownReader, "'20'"},
        {{"apdu", "-r", "01", "00A40000"}, tool::kExitUnknownReader, "'01'"},
        {{"apdu", "00:A4:00:0"}, tool::kExitBadHex, "odd number of hex digits"},
        {{"apdu", "000x00A4"}, tool::kExitBadHex, "'x' at position 4"},
        {{"apdu", "0x"}, tool::kExitBadLength, "has 0 bytes"},
        {{"atr", "--reader", "COM1"}, tool::kExitUnknownReader, "'COM1'"},
        {{"atr", "--mode", "exclusive"}, tool::kExitUsage, "share or private"},
        {{"atr", "extra"}, tool::kExitUsage, "takes no arguments"},
        {{"atr", "-k", kKey8}, tool::kExitUsage, "takes no option --key"},
        {{"atr", "--frob"}, tool::kExitUsage, "unknown option --frob"},
        {{"atr", "--reader"}, tool::kExitUsage, "needs a value"},
        {{"atr", "--mode", "share", "--mode", "share"}, tool::kExitUsage, "given twice"},
        {{"frobnicate"}, tool::kExitUsage, "unknown command"},
        {{}, tool::kExitUsage, "no command"},
        {{"read"}, tool::kExitUsage, "needs --length"},
        {{"read", "--length", "0"}, tool::kExitUsage, "--length takes a number from 1 to 32768"},
        {{"read", "--length", "32769"}, tool::kExitUsage, "1 to 32768"},
        {{"read", "--offset", "1", "--length", "32768"}, tool::kExitUsage, "reach past offset 32767"},
        {{"read", "--length", "4x"}, tool::kExitUsage, "'4x'"},
        {{"read", "--length", "4", "--offset", "0x8000"}, tool::kExitUsage, "0 to 32767"},
        {{"read", "--length", "4", "--select", "01"}, tool::kExitBadLength, "2 bytes"},
        {{"write", "0102G3"}, tool::kExitBadHex, "'G'"},
        {{"write", Repeat("AB", 256)}, tool::kExitBadLength, "1 to 255"},
        {{"write", ""}, tool::kExitBadLength, "1 to 255"},
        {{"des", "-e", "-k", "0123456789ABCDE", "00"}, tool::kExitBadHex, "KEY: odd"},
        {{"des", "-e", "-k", "0123456789ABCD", "00"}, tool::kExitBadLength, "KEY has 7 bytes"},
        {{"tdes", "-e", "-k", kKey8, "00"}, tool::kExitBadLength, "takes 16"},
        {{"des", "-k", kKey8, "00"}, tool::kExitUsage, "exactly one of --encipher and --decipher"},
        {{"des", "-e", "-d", "-k", kKey8, "00"}, tool::kExitUsage, "exactly one"},
        {{"des", "-d", "-k", kKey8, "0011"}, tool::kExitBadLength, "whole 8-byte blocks"},
        {{"des", "-e", "-k", kKey8, Repeat("00", 513)}, tool::kExitBadLength, "at most 512"},
        {{"des", "-e", "-k", kKey8}, tool::kExitUsage, "needs DATA"},
        {{"mac", "-k", kKey8, "--iv", "0011", "00"}, tool::kExitBadLength, "IV has 2 bytes"},
        {{"mac", "-k", kKey8, Repeat("00", 1025)}, tool::kExitBadLength, "at most 1024"},
        {{"retail-mac", "-k", kKey8, "00"}, tool::kExitBadLength, "takes 16"},
        {{"retail-mac", "00"}, tool::kExitUsage, "needs -k KEY"},
        {{"sha1", "xyz"}, tool::kExitBadHex, "'x' at position 1"},
        {{"sha1"}, tool::kExitUsage, "either DATA or -f FILE"},
        {{"sha1", "-f", "/nonexistent/talven-input"}, tool::kExitFile, "cannot open"},
        {{"sha1", "-f", "/"}, tool::kExitFile, "cannot read /: Is a directory"},
    };
    for (const BadInput &c : cases) {
        std::string line;
        for (const std::string &a : c.argv)
            line += a.substr(0, 20) + " ";
        SCOPED_TRACE(line);
        const Result r = Run(c.argv);
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.err.rfind("talven: ", 0), 0u) << r.err;
        const std::string firstLine = r.err.substr(r.err.find("talven: "));
        EXPECT_EQ(firstLine.find('\n'), firstLine.size() - 1) << "more than one error line: " << r.err;
        EXPECT_NE(r.err.find(c.errorPart), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(DeviceCommands(), 0u);
        EXPECT_TRUE(card->ReceivedApdus().empty());
    }
}

TEST_F(ToolCommands, ReaderThatIsMissingOrHeldElsewhereGetsNoApdu)
{
    EXPECT_EQ(Run({"atr"}).code, tool::kExitNoReader);
    auto card = AddCardReader(3);
    const Result second = Run({"apdu", "-r", "usb2", "00A4000C020101"});
    EXPECT_EQ(second.code, tool::kExitNoReader);
    EXPECT_EQ(second.err, "talven: no reader USB2: fewer than 2 readers are attached\n");

    HoldMarker(kShareMutexPrefix, "USB1");
    EXPECT_EQ(Run({"apdu", "00A4000C020101"}).code, tool::kExitOk);  // share beside share
    const Result privateWanted = Run({"apdu", "--mode", "private", "00A4000C020101"});
    EXPECT_EQ(privateWanted.code, tool::kExitReaderBusy);
    EXPECT_NE(privateWanted.err.find("open in share mode in another process"), std::string::npos);
    EXPECT_EQ(card->ReceivedApdus().size(), 1u);

    HoldMarker(kPrivateMutexPrefix, "USB1");
    const Result busy = Run({"apdu", "00A4000C020101"});
    EXPECT_EQ(busy.code, tool::kExitReaderBusy);
    EXPECT_EQ(busy.err, "talven: reader USB1 is open in private mode in another process\n");
    EXPECT_EQ(card->ReceivedApdus().size(), 1u);
}

TEST_F(ToolCommands, ListGoesPastReadersHeldPrivatelyAndStopsAtTheLast)
{
    EXPECT_EQ(Run({"list"}).code, tool::kExitNoReader);
    AddDisk(0);
    AddReader(2);
    AddReader(5);
    AddReader(7);
    HoldMarker(kPrivateMutexPrefix, "USB2");
    HoldMarker(kShareMutexPrefix, "USB3");
    const Result r = Run({"list"});
    EXPECT_EQ(r.code, tool::kExitOk) << r.err;
    EXPECT_EQ(r.out,
              "USB1   available  SIMREAD Card reader 2.10\n"
              "USB2   private    SIMREAD Card reader 2.10\n"
              "USB3   shared     SIMREAD Card reader 2.10\n");
    // The last reader held privately is still told from an absent one.
    HoldMarker(kPrivateMutexPrefix, "USB3");
    const Result json = Run({"list", "--json"});
    EXPECT_EQ(json.code, tool::kExitOk);
    EXPECT_NE(json.out.find("{\"name\":\"USB3\",\"number\":3,\"state\":\"private\",\"vendor\":\"SIMREAD\""),
              std::string::npos)
        << json.out;
    EXPECT_EQ(json.out.find("USB4"), std::string::npos);
}

TEST_F(ToolCommands, AtrAndApduPrintDataStatusWordAndMeaning)
{
    auto card = AddCardReader(0);
    EXPECT_EQ(Run({"atr"}).out, "3B 02 14 50\n");
    EXPECT_EQ(Run({"atr", "--json"}).out, "{\"reader\":\"USB1\",\"atr\":\"3B021450\"}\n");

    const Result r = Run({"apdu", "00 A4 00 0C 02 01 02", "00b0000004"});
    EXPECT_EQ(r.code, tool::kExitOk) << r.err;
    EXPECT_EQ(r.out,
              "> 00 A4 00 0C 02 01 02\n< 90 00  success\n"
              "> 00 B0 00 00 04\n< 00 01 02 03  90 00  success\n");

    card->ClearReceived();
    const Result stop = Run({"apdu", "00A4000C020909", "00B0000004"});
    EXPECT_EQ(stop.code, tool::kExitCardStatus);
    EXPECT_EQ(stop.out, "> 00 A4 00 0C 02 09 09\n< 6A 82  file not found\n");
    EXPECT_EQ(stop.err, "talven: APDU exchange (1 not sent): card answered 6A 82 (file not found)\n");
    EXPECT_EQ(card->ReceivedApdus().size(), 1u);

    // The failed SELECT left EF 0102 current, so the read after it succeeds.
    card->ClearReceived();
    const Result all = Run({"apdu", "--keep-going", "--json", "00A4000C020909", "00B0000004"});
    EXPECT_EQ(all.code, tool::kExitCardStatus);
    EXPECT_EQ(card->ReceivedApdus().size(), 2u);
    EXPECT_EQ(all.out,
              "{\"reader\":\"USB1\",\"exchanges\":["
              "{\"command\":\"00A4000C020909\",\"response\":\"\",\"sw\":\"6A82\",\"meaning\":\"file not found\"},"
              "{\"command\":\"00B0000004\",\"response\":\"00010203\",\"sw\":\"9000\","
              "\"meaning\":\"success\"}],\"complete\":true}\n");
}

TEST_F(ToolCommands, TunnelFailureHasItsOwnExitCode)
{
    auto reader = AddReader(0);
    reader->InsertCard(sim::MakeDemoCard());
    reader->tunnelFaults.status = sim::TunnelFault::Refused;
    const Result apdu = Run({"apdu", "00A4000C020101"});
    EXPECT_EQ(apdu.code, tool::kExitTransport);
    EXPECT_NE(apdu.out.find("< FF FF  reader tunnel or transport failure"), std::string::npos) << apdu.out;
    EXPECT_EQ(Run({"atr"}).code, tool::kExitTransport);
}

// A reader that delivers fewer response bytes than it announced: the answer
// shows as the library gives it (the announced count), and a warning says so.
TEST_F(ToolCommands, ShortAnswerIsWarnedAbout)
{
    auto reader = AddReader(0);
    reader->InsertCard(sim::MakeDemoCard());
    const Result whole = Run({"apdu", "00A4000C020102", "00B0000008"});
    EXPECT_EQ(whole.code, tool::kExitOk) << whole.err;
    EXPECT_EQ(whole.err, "");
    reader->tunnelFaults.fetchData = sim::Always({0x00, 0x01, 0x02});
    const Result cut = Run({"apdu", "00A4000C020102", "00B0000008"});
    EXPECT_EQ(cut.code, tool::kExitOk) << cut.err;
    EXPECT_NE(cut.out.find("< 00 01 02 00 00 00 00 00  90 00"), std::string::npos) << cut.out;
    EXPECT_EQ(cut.err,
              "talven: warning: USB1 delivered 3 of the 8 response bytes it announced; the missing bytes "
              "read as zeros\n");
    const Result json = Run({"apdu", "--json", "00B0000008"});
    EXPECT_EQ(json.err,
              "{\"warning\":\"USB1 delivered 3 of the 8 response bytes it announced; the missing bytes read "
              "as zeros\",\"announced\":8,\"delivered\":3}\n");
}

TEST_F(ToolCommands, WriteThenReadBackThroughTheFileExports)
{
    auto card = AddCardReader(4);
    const Result w = Run({"write", "--select", "0102", "--offset", "0x04", "AA BB", "CC"});
    EXPECT_EQ(w.code, tool::kExitOk) << w.err;
    EXPECT_EQ(w.out, "wrote 3 bytes at offset 4: 90 00 (success)\n");
    const sim::Bytes file = *card->File(0x0102);
    EXPECT_EQ(sim::Bytes(file.begin() + 3, file.begin() + 8), (sim::Bytes{0x03, 0xAA, 0xBB, 0xCC, 0x07}));
    const auto received = card->ReceivedApdus();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0], (sim::Bytes{0x00, 0xA4, 0x00, 0x0C, 0x02, 0x01, 0x02}));
    EXPECT_EQ(received[1], (sim::Bytes{0x00, 0xD6, 0x00, 0x04, 0x03, 0xAA, 0xBB, 0xCC}));

    const Result r = Run({"read", "--select", "0102", "--offset", "2", "--length", "18", "--json"});
    EXPECT_EQ(r.code, tool::kExitOk) << r.err;
    EXPECT_EQ(r.out,
              "{\"reader\":\"USB1\",\"offset\":2,\"length\":18,\"requested\":18,\"data\":"
              "\"0203AABBCC0708090A0B0C0D0E0F10111213\"}\n");
    EXPECT_EQ(Run({"read", "--select", "0101", "--length", "20"}).out,
              "0000  44 65 6D 6F 20 63 61 72 64 2C 20 45 46 20 30 31  Demo card, EF 01\n"
              "0010  30 31 3A 20                                      01: \n");

    const Result noFile = Run({"read", "--select", "0999", "--length", "4"});
    EXPECT_EQ(noFile.code, tool::kExitCardStatus);
    EXPECT_EQ(noFile.err, "talven: selecting EF 0999: card answered 6A 82 (file not found)\n");
}

TEST_F(ToolCommands, CryptoCommandsGiveTheLibrarysResults)
{
    // FIPS 81, appendix B (ECB): "Now is the time for all " under 0123456789ABCDEF.
    const Result des = Run({"des", "--encipher", "-k", kKey8, "4E6F772069732074", "68652074696D6520666F7220616C6C20"});
    EXPECT_EQ(des.out, "3FA40E8A984D48156A271787AB8883F9893D51EC4B563B53\n");
    EXPECT_EQ(Run({"des", "-d", "-k", kKey8, "3FA40E8A984D4815"}).out, "4E6F772069732074\n");
    // Partial block: completed with 80 00 .. before enciphering.
    const Result tdes = Run({"tdes", "-e", "-k", kKey16, "--json", "0102030405"});
    ASSERT_EQ(tdes.code, tool::kExitOk);
    const std::string cipher = tdes.out.substr(tdes.out.find("\"output\":\"") + 10, 16);
    EXPECT_EQ(Run({"tdes", "-d", "-k", kKey16, cipher}).out, "0102030405800000\n");

    const uint8_t key[16] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF,
                             0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10};
    const uint8_t iv[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const uint8_t data[11] = {'h', 'e', 'l', 'l', 'o', ' ', 'c', 'a', 'r', 'd', '!'};
    uint8_t mac[4], retail[4];
    ASSERT_EQ(SingleMAC(key, iv, sizeof data, data, mac), 0);
    ASSERT_EQ(TripleMAC(key, iv, sizeof data, data, retail), 0);
    char expected[16];
    std::snprintf(expected, sizeof expected, "%02X%02X%02X%02X\n", mac[0], mac[1], mac[2], mac[3]);
    EXPECT_EQ(Run({"mac", "-k", kKey8, "--iv", "0102030405060708", "68656C6C6F2063617264 21"}).out, expected);
    std::snprintf(expected, sizeof expected, "%02X%02X%02X%02X\n", retail[0], retail[1], retail[2], retail[3]);
    EXPECT_EQ(Run({"retail-mac", "-k", kKey16, "--iv=0102030405060708", "68656C6C6F206361726421"}).out, expected);

    // FIPS 180-1, appendix A: "abc".
    EXPECT_EQ(Run({"sha1", "61 62 63"}).out, "A9993E364706816ABA3E25717850C26C9CD0D89D\n");
    EXPECT_EQ(Run({"sha1", ""}).out, "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709\n");
    const std::string path = test::PrivateMutexDirectory() + "/sha1-input";
    std::ofstream(path, std::ios::binary) << "abc";
    EXPECT_EQ(Run({"sha1", "--json", "-f", path}).out, "{\"sha1\":\"A9993E364706816ABA3E25717850C26C9CD0D89D\"}\n");
    std::remove(path.c_str());
}

// The ways of writing an APDU and naming a reader that other smart-card tools
// use: colons between bytes, a leading 0x, the reader by its number.
TEST_F(ToolCommands, ApduTextsAndReaderNumbersOfOtherTools)
{
    AddDisk(0);
    AddCardReader(1);
    auto second = AddCardReader(2);
    struct Case {
        std::vector<std::string> argv;
        sim::Bytes sent;
    } cases[] = {
        {{"apdu", "-r", "2", "00:A4:00:0C:02:01:01"}, {0x00, 0xA4, 0x00, 0x0C, 0x02, 0x01, 0x01}},
        {{"apdu", "--reader=usb2", "0x00B0000004"}, {0x00, 0xB0, 0x00, 0x00, 0x04}},
        {{"apdu", "-r", "2", "0x00 0xB0 0x00 0x00 0x02"}, {0x00, 0xB0, 0x00, 0x00, 0x02}},
        {{"apdu", "-r", "2", "0X00:b0 00:00:01"}, {0x00, 0xB0, 0x00, 0x00, 0x01}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.argv.back());
        second->ClearReceived();
        const Result r = Run(c.argv);
        EXPECT_EQ(r.code, tool::kExitOk) << r.err;
        EXPECT_EQ(second->ReceivedApdus(), std::vector<sim::Bytes>{c.sent});
    }
    // Several DATA arguments each may lead with 0x.
    const Result w = Run({"write", "-r", "2", "--select", "0x0102", "0xAABB", "0xCC"});
    EXPECT_EQ(w.code, tool::kExitOk) << w.err;
    EXPECT_EQ(second->ReceivedApdus().back(), (sim::Bytes{0x00, 0xD6, 0x00, 0x00, 0x03, 0xAA, 0xBB, 0xCC}));
}

// A warning is shown and the sequence goes on with exit 0, unless
// --stop-on-warning; an error still stops it.
TEST_F(ToolCommands, WarningsDoNotStopASequenceUnlessAsked)
{
    auto card = AddCardReader(0);
    card->SetApduHook([](const sim::Bytes &apdu) -> std::optional<sim::Bytes> {
        if (apdu[1] == 0x20)  // VERIFY: wrong PIN, two tries left
            return sim::StatusWord(0x63C2);
        if (apdu[1] == 0xCA)  // GET DATA: a warning
            return sim::StatusWord(0x6283);
        return std::nullopt;
    });
    struct Case {
        std::vector<std::string> argv;
        int code;
        size_t sent;
        const char *errorPart;
    } cases[] = {
        {{"apdu", "0020000100", "00CA000000", "00A4000C020101"}, tool::kExitOk, 3, nullptr},
        {{"apdu", "--stop-on-warning", "0020000100", "00B0000001"},
         tool::kExitCardStatus,
         1,
         "APDU exchange (1 not sent): card answered 63 C2 (verification failed, 2 tries left)"},
        {{"apdu", "--stop-on-warning", "--keep-going", "00CA000000", "00B0000001"},
         tool::kExitCardStatus,
         2,
         "card answered 62 83"},
        {{"apdu", "00CA000000", "00A4000C020999", "00B0000001"}, tool::kExitCardStatus, 2, "6A 82"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.argv[1]);
        card->ClearReceived();
        const Result r = Run(c.argv);
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(card->ReceivedApdus().size(), c.sent);
        if (c.errorPart == nullptr)
            EXPECT_EQ(r.err, "");
        else
            EXPECT_NE(r.err.find(c.errorPart), std::string::npos) << r.err;
    }
    EXPECT_EQ(Run({"apdu", "00CA000000"}).out, "> 00 CA 00 00 00\n< 62 83  warning: selected file deactivated\n");
}

// read shows the bytes that came, and says when fewer came than asked.
TEST_F(ToolCommands, ReadShowsOnlyTheBytesReceived)
{
    auto card = AddCardReader(0);
    const size_t size = card->File(0x0101)->size();
    const std::string last = std::to_string(size - 2);
    const Result shortRead = Run({"read", "--select", "0101", "--offset", last, "--length", "8"});
    EXPECT_EQ(shortRead.code, tool::kExitShortRead);
    EXPECT_EQ(shortRead.out.find('\n'), shortRead.out.size() - 1) << shortRead.out;  // one row of 2 bytes
    EXPECT_NE(shortRead.out.find("64 2E "), std::string::npos) << shortRead.out;     // "d."
    EXPECT_EQ(shortRead.err,
              "talven: READ BINARY: the card returned 2 of the 8 bytes asked for (the file may "
              "end sooner)\n");
    const Result json = Run({"read", "--json", "--select", "0101", "--offset", last, "--length", "8"});
    EXPECT_EQ(json.code, tool::kExitShortRead);
    EXPECT_EQ(json.out,
              "{\"reader\":\"USB1\",\"offset\":" + last + ",\"length\":2,\"requested\":8,\"data\":\"642E\"}\n");
    // The READ BINARY went out through the exchange, Le as asked.
    const auto received = card->ReceivedApdus();
    ASSERT_FALSE(received.empty());
    EXPECT_EQ(received.back(),
              (sim::Bytes{0x00, 0xB0, static_cast<uint8_t>((size - 2) >> 8), static_cast<uint8_t>(size - 2), 0x08}));
}

// With --json every error is a JSON object on stderr too, whatever stage
// met it: the command line, the input, the reader, the card.
TEST_F(ToolCommands, JsonErrors)
{
    auto card = AddCardReader(0);
    struct Case {
        std::vector<std::string> argv;
        std::string err;
    } cases[] = {
        {{"--json", "apdu", "00A4 0"},
         "{\"error\":\"APDU 1: odd number of hex digits (5); every byte takes two\",\"exit\":3}\n"},
        {{"atr", "--json", "--bogus"}, "{\"error\":\"unknown option --bogus (see talven --help)\",\"exit\":2}\n"},
        {{"--json", "frob"}, "{\"error\":\"unknown command 'frob' (see talven --help)\",\"exit\":2}\n"},
        {{"--json", "atr", "-r", "USB2"},
         "{\"error\":\"no reader USB2: fewer than 2 readers are attached\",\"exit\":6}\n"},
        {{"--json", "read", "--select", "0999", "--length", "1"},
         "{\"error\":\"selecting EF 0999: card answered 6A 82 (file not found)\",\"exit\":1}\n"},
        {{"--json", "sha1", "-f", "/nonexistent/x"},
         "{\"error\":\"cannot open /nonexistent/x: No such file or directory\",\"exit\":9}\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.argv[1]);
        const Result r = Run(c.argv);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
    }
    // Without --json, or with it after "--", the plain line.
    EXPECT_EQ(Run({"apdu", "--", "--json"}).err.rfind("talven: ", 0), 0u);
}

TEST_F(ToolCommands, EveryCommandHasHelpAndTheOverviewListsExitCodes)
{
    for (size_t i = 0; i < tool::CommandCount(); ++i) {
        const std::string name = tool::Commands()[i].name;
        const Result r = Run({name, "--help"});
        EXPECT_EQ(r.code, tool::kExitOk);
        EXPECT_EQ(r.out.rfind("Usage: talven " + name, 0), 0u) << r.out;
    }
    const Result overview = Run({"--help"});
    EXPECT_EQ(overview.code, tool::kExitOk);
    EXPECT_NE(overview.out.find(" 10  TALVEN.dll cannot be loaded"), std::string::npos);
    EXPECT_EQ(Run({"--version"}).out, std::string(tool::kVersionText) + "\n");
    EXPECT_EQ(DeviceCommands(), 0u);
}

}  // namespace

namespace {

// --json holds for every command and for --version and --help: each line of
// standard output is one JSON object (script: one a line), and so is each
// line of standard error.
TEST_F(ToolCommands, JsonForEveryCommand)
{
    auto card = AddCardReader(0);
    const std::string script = WriteFile("json.script", "reset\n00A4000C020101 # expect 9000\n");
    const std::vector<std::vector<std::string>> lines = {
        {"--version"},
        {"--help"},
        {"read", "--help"},
        {},  // no command: an error
        {"list"},
        {"atr"},
        {"atr", "--decode", "3B021450"},
        {"apdu", "00A4000C020101"},
        {"script", script},
        {"ping", "-n", "2"},
        {"read", "--select", "0101", "--length", "4"},
        {"write", "--select", "0101", "41"},
        {"des", "-e", "-k", "0123456789ABCDEF", "00"},
        {"tdes", "-d", "-k", "0123456789ABCDEFFEDCBA9876543210", "0000000000000000"},
        {"mac", "-k", "0123456789ABCDEF", "00"},
        {"retail-mac", "-k", "0123456789ABCDEFFEDCBA9876543210", "00"},
        {"sha1", "616263"},
        {"completion", "bash"},
        {"monitor", "--help"},  // it runs until interrupted
        {"sim", "status"},      // without TALVEN_SIM_DIR: an error
    };
    std::set<std::string> commandsSeen;
    for (std::vector<std::string> argv : lines) {
        if (!argv.empty() && tool::FindCommand(argv[0]) != nullptr)
            commandsSeen.insert(argv[0]);
        argv.insert(argv.begin(), "--json");
        SCOPED_TRACE(argv.size() > 1 ? argv[1] : "(none)");
        const Result r = Run(argv);
        EXPECT_FALSE(r.out.empty() && r.err.empty());
        for (const std::string *text : {&r.out, &r.err}) {
            size_t at = 0;
            while (at < text->size()) {
                const size_t end = text->find('\n', at);
                ASSERT_NE(end, std::string::npos) << *text;
                const std::string line = text->substr(at, end - at);
                EXPECT_TRUE(line.size() >= 2 && line.front() == '{' && line.back() == '}') << line;
                at = end + 1;
            }
        }
    }
    EXPECT_EQ(commandsSeen.size(), tool::CommandCount());
    EXPECT_EQ(Run({"--json", "--version"}).out,
              "{\"program\":\"talven\",\"version\":\"" TALVEN_TOOL_VERSION "\",\"exports\":26}\n");
    EXPECT_EQ(
        Run({"--json", "script", "--help"}).out.rfind("{\"command\":\"script\",\"help\":\"Usage: talven script", 0),
        0u);
}

}  // namespace

namespace {

// The exit codes the documentation lists are the program's own table: each
// code once, none missing, none extra.
TEST(ExitCodes, TheDocumentationListsTheProgramsTable)
{
    std::ifstream in(std::string(TALVEN_SOURCE_DIR) + "/docs/cli.md");
    ASSERT_TRUE(in) << "docs/cli.md";
    std::set<int> documented;
    std::string line;
    while (std::getline(in, line)) {
        if (line.size() < 4 || line.compare(0, 2, "| ") != 0 || std::isdigit(static_cast<unsigned char>(line[2])) == 0)
            continue;
        const int code = std::stoi(line.substr(2));
        EXPECT_TRUE(documented.insert(code).second) << "listed twice: " << code;
    }
    size_t count = 0;
    const tool::ExitCodeText *table = tool::ExitCodeTable(&count);
    std::set<int> own;
    for (size_t i = 0; i < count; ++i)
        own.insert(table[i].code);
    EXPECT_EQ(documented, own);
}

}  // namespace
