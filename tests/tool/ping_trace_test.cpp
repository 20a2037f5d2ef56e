// SPDX-License-Identifier: BSD-3-Clause
// talven ping and --trace on the simulated reader, the latency figures
// ping reports, and the progress line.
#include <gtest/gtest.h>

#include "tests/tool/tool_fixture.h"
#include "tools/exit_codes.h"
#include "tools/latency_stats.h"
#include "tools/progress.h"

namespace {

using test::Count;

class PingTrace : public test::ToolFixture {};

TEST_F(PingTrace, PingSendsItsApduNTimesAndReportsTheTimes)
{
    auto card = AddCardReader(0);
    const test::ToolResult r = Run({"ping", "-n", "50"});
    EXPECT_EQ(r.code, tool::kExitOk) << r.err;
    EXPECT_NE(r.out.find("ping USB1: 50 exchanges of 00 A4 00 0C 02 3F 00\nmin "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" exchanges per second\nanswer 90 00 (success): 50\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "");
    const auto received = card->ReceivedApdus();
    ASSERT_EQ(received.size(), 50u);
    EXPECT_EQ(received.front(), (sim::Bytes{0x00, 0xA4, 0x00, 0x0C, 0x02, 0x3F, 0x00}));

    // Another APDU; the card's refusal is counted, not a failure of the run.
    card->ClearReceived();
    const test::ToolResult other = Run({"ping", "--count=3", "--json", "00 A4 00 0C 02 09 09"});
    EXPECT_EQ(other.code, tool::kExitOk) << other.err;
    EXPECT_NE(other.out.find("{\"reader\":\"USB1\",\"apdu\":\"00A4000C020909\",\"count\":3,\"min_ms\":"),
              std::string::npos)
        << other.out;
    EXPECT_NE(other.out.find("\"answers\":[{\"sw\":\"6A82\",\"count\":3}]}"), std::string::npos) << other.out;
    EXPECT_EQ(card->ReceivedApdus().size(), 3u);

    // Bad input reaches nothing.
    card->ClearReceived();
    EXPECT_EQ(Run({"ping", "-n", "0"}).code, tool::kExitUsage);
    EXPECT_EQ(Run({"ping", "-n", "1000001"}).code, tool::kExitUsage);
    EXPECT_EQ(Run({"ping", "00 A4"}).code, tool::kExitBadLength);
    EXPECT_EQ(Run({"ping", "00A4X"}).code, tool::kExitBadHex);
    EXPECT_EQ(Run({"ping", "00A40000", "00A40000"}).code, tool::kExitUsage);
    EXPECT_TRUE(card->ReceivedApdus().empty());
}

TEST_F(PingTrace, PingEndsOnAReaderFailure)
{
    auto reader = AddReader(0);
    reader->InsertCard(sim::MakeDemoCard());
    reader->tunnelFaults.status = sim::TunnelFault::Refused;
    const test::ToolResult r = Run({"ping", "-n", "5"});
    EXPECT_EQ(r.code, tool::kExitTransport);
    EXPECT_EQ(r.err, "talven: exchange 1 of 5 failed: the reader did not answer (FF FF)\n");
}

TEST(LatencyStats, MedianAndNearestRankPercentile)
{
    std::vector<double> hundred;
    for (int i = 100; i >= 1; --i)
        hundred.push_back(i);
    const tool::LatencySummary h = tool::Summarise(hundred, 2.0);
    EXPECT_EQ(h.count, 100u);
    EXPECT_DOUBLE_EQ(h.minMs, 1);
    EXPECT_DOUBLE_EQ(h.medianMs, 50.5);
    EXPECT_DOUBLE_EQ(h.p99Ms, 99);
    EXPECT_DOUBLE_EQ(h.maxMs, 100);
    EXPECT_DOUBLE_EQ(h.perSecond, 50);

    const tool::LatencySummary one = tool::Summarise({7.5}, 0.5);
    EXPECT_DOUBLE_EQ(one.medianMs, 7.5);
    EXPECT_DOUBLE_EQ(one.p99Ms, 7.5);
    EXPECT_DOUBLE_EQ(one.perSecond, 2);
    // 101 times: rank ceil(99.99) = 100.
    std::vector<double> more(101);
    for (size_t i = 0; i < more.size(); ++i)
        more[i] = static_cast<double>(i);
    const tool::LatencySummary m = tool::Summarise(more, 1);
    EXPECT_DOUBLE_EQ(m.medianMs, 50);
    EXPECT_DOUBLE_EQ(m.p99Ms, 99);
}

TEST_F(PingTrace, TraceShowsEachExchangeWithItsMeaningAndTime)
{
    AddCardReader(0);
    const test::ToolResult r = Run({"apdu", "--trace", "00 A4 00 0C 02 01 02", "00B0000004"});
    EXPECT_EQ(r.code, tool::kExitOk) << r.err;
    EXPECT_EQ(r.err.rfind("# open USB1 in share mode\n# slot 1  (", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("\n> 00 A4 00 0C 02 01 02\n< 90 00  success  ("), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("\n> 00 B0 00 00 04\n< 00 01 02 03  90 00  success  ("), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(" ms)\n# close slot 1  ("), std::string::npos) << r.err;
    // Standard output is what it is without the trace.
    EXPECT_EQ(r.out, Run({"apdu", "00 A4 00 0C 02 01 02", "00B0000004"}).out);

    const test::ToolResult reset = Run({"atr", "--trace=apdu"});
    EXPECT_NE(reset.err.find("> reset\n< 3B 02 14 50  90 00  success  ("), std::string::npos) << reset.err;

    const test::ToolResult files = Run({"write", "--trace", "--select", "0102", "AABB"});
    EXPECT_NE(files.err.find("> 00 D6 00 00 02 AA BB\n< 90 00  success"), std::string::npos) << files.err;
    const test::ToolResult read = Run({"read", "--trace", "--offset", "1", "--length", "2"});
    EXPECT_NE(read.err.find("> 00 B0 00 01 02\n"), std::string::npos) << read.err;

    EXPECT_EQ(Run({"atr", "--trace=usb"}).code, tool::kExitUsage);
}

// The SCSI level shows the reader's commands under each APDU where the
// library reports them, else the time of each library call.
TEST_F(PingTrace, TraceScsiGoesUnderTheApdu)
{
    AddDisk(0);
    AddCardReader(1);
    const test::ToolResult r = Run({"apdu", "--trace=scsi", "00 A4 00 0C 02 01 02"});
    EXPECT_EQ(r.code, tool::kExitOk) << r.err;
    const size_t apdu = r.err.find("> 00 A4 00 0C 02 01 02\n");
    ASSERT_NE(apdu, std::string::npos) << r.err;
    // The tunnel's send (FE 02, 7 bytes in its length field, 512 bytes out)
    // and status (FE 03, 7 bytes in), then the answer.
    const size_t send = r.err.find("  scsi FE 02 07 00 00 00 00 00 00 00 00 00  out 512: done, 512 bytes  (", apdu);
    const size_t status = r.err.find("  scsi FE 03 00 00 00 00 00 00 00 00 00 00  in 7: done, 7 bytes  (", send);
    const size_t answer = r.err.find("< 90 00  success", status);
    EXPECT_NE(send, std::string::npos) << r.err;
    EXPECT_NE(status, std::string::npos) << r.err;
    EXPECT_NE(answer, std::string::npos) << r.err;
    // The plain disk refuses the identity command of the enumeration.
    EXPECT_NE(r.err.find(": check condition, 0 bytes, sense 5/20/00  ("), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("  call "), std::string::npos) << r.err;
}

// A fetch the reader ends BUSY fails the exchange, and the trace names the status.
TEST_F(PingTrace, TraceScsiNamesAStatusOtherThanGood)
{
    auto reader = AddReader(0);
    reader->InsertCard(sim::MakeDemoCard());
    sim::Outcome busy;
    busy.status = 0x08;
    reader->tunnelFaults.fetchEnd = busy;
    const test::ToolResult r = Run({"apdu", "--trace=scsi", "00A4000C020102", "00B0000004"});
    EXPECT_EQ(r.code, tool::kExitTransport) << r.err;
    EXPECT_NE(r.err.find("  scsi FE 04 00 00 00 00 00 00 00 00 00 00  in 512: status BUSY, 4 bytes  ("),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.out.find("< FF FF  reader tunnel or transport failure"), std::string::npos) << r.out;
}

// Keys given to the crypto commands never reach the trace.
TEST_F(PingTrace, KeysAreNeverTraced)
{
    const std::vector<std::vector<std::string>> commands = {
        {"des", "--trace=scsi", "-e", "-k", "0123456789ABCDEF", "00112233"},
        {"tdes", "--trace", "-e", "-k", "0123456789ABCDEFFEDCBA9876543210", "00112233"},
        {"mac", "--trace", "-k", "0123456789ABCDEF", "--iv", "1122334455667788", "00112233"},
        {"retail-mac", "--trace", "-k", "0123456789ABCDEFFEDCBA9876543210", "00112233"},
    };
    for (const auto &argv : commands) {
        SCOPED_TRACE(argv[0]);
        const test::ToolResult r = Run(argv);
        EXPECT_EQ(r.code, tool::kExitOk) << r.err;
        EXPECT_EQ(r.err.find("0123456789ABCDEF"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("01 23 45 67"), std::string::npos) << r.err;
    }
}

// PINs and reset codes in VERIFY, CHANGE REFERENCE DATA and RESET RETRY
// COUNTER show as ** per byte at both trace levels, unless --show-secrets;
// the card still receives them whole.
TEST_F(PingTrace, PinsAreMaskedUnlessShowSecrets)
{
    auto card = AddCardReader(0);
    struct Case {
        const char *apdu;
        const char *traced;  // the "> " line with the PIN masked
    };
    const Case cases[] = {
        {"0020000104 31323334", "> 00 20 00 01 04 ** ** ** **\n"},
        {"0021000104 31323334", "> 00 21 00 01 04 ** ** ** **\n"},
        {"0024000108 3132333435363738", "> 00 24 00 01 08 ** ** ** ** ** ** ** **\n"},
        {"0025000108 3132333435363738", "> 00 25 00 01 08 ** ** ** ** ** ** ** **\n"},
        {"002C000108 3132333435363738", "> 00 2C 00 01 08 ** ** ** ** ** ** ** **\n"},
        {"002D000104 31323334", "> 00 2D 00 01 04 ** ** ** **\n"},
        {"0020000102 313200", "> 00 20 00 01 02 ** ** 00\n"},      // with Le
        {"002000010000023132", "> 00 20 00 01 00 00 02 ** **\n"},  // extended length
        {"0020000109 3132", "> 00 20 00 01 ** ** **\n"},           // Lc beyond the APDU: all hidden
        {"0020000100", "> 00 20 00 01 00\n"},                      // no data: the retry counter query
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.apdu);
        for (const char *level : {"--trace", "--trace=scsi"}) {
            card->ClearReceived();
            const test::ToolResult r = Run({"apdu", "--keep-going", level, k.apdu});
            EXPECT_NE(r.err.find(k.traced), std::string::npos) << r.err;
            EXPECT_EQ(r.err.find("31 32"), std::string::npos) << r.err;
            ASSERT_EQ(card->ReceivedApdus().size(), 1u);
            EXPECT_EQ(card->ReceivedApdus()[0][2], 0x00);
        }
    }
    const test::ToolResult shown = Run({"apdu", "--trace", "--show-secrets", "0020000104 31323334"});
    EXPECT_NE(shown.err.find("> 00 20 00 01 04 31 32 33 34\n"), std::string::npos) << shown.err;
    // Other commands are traced whole.
    const test::ToolResult other = Run({"apdu", "--trace", "00 A4 00 0C 02 31 32"});
    EXPECT_NE(other.err.find("> 00 A4 00 0C 02 31 32\n"), std::string::npos) << other.err;
}

TEST(Progress, DrawsAfterAMomentThrottledAndWipesItsLine)
{
    std::ostringstream err;
    {
        tool::Progress p(err, true, "ping", 200);
        const auto t0 = tool::Progress::Clock::now();
        p.Update(1, t0);
        EXPECT_EQ(err.str(), "");  // too early
        p.Update(50, t0 + std::chrono::milliseconds(400));
        EXPECT_EQ(err.str(), "\rping 50/200 (25%)");
        p.Update(51, t0 + std::chrono::milliseconds(450));  // too soon after
        EXPECT_EQ(err.str(), "\rping 50/200 (25%)");
        p.Update(200, t0 + std::chrono::milliseconds(600));
        EXPECT_EQ(err.str(), "\rping 50/200 (25%)\rping 200/200 (100%)");
    }
    // The end wipes the widest line drawn.
    EXPECT_EQ(err.str(), "\rping 50/200 (25%)\rping 200/200 (100%)\r" + std::string(19, ' ') + "\r");

    std::ostringstream off;
    {
        tool::Progress p(off, false, "ping", 200);
        p.Update(100, tool::Progress::Clock::now() + std::chrono::seconds(5));
    }
    EXPECT_EQ(off.str(), "");
    // A stream other than the process's standard error is no terminal.
    EXPECT_FALSE(tool::IsStandardErrorTerminal(off));
}

// What the script completes is tried under bash in tool_cli_test.sh.
TEST_F(PingTrace, CompletionTakesTheShellsName)
{
    EXPECT_EQ(Run({"completion", "bash"}).code, tool::kExitOk);
    EXPECT_EQ(Run({"completion"}).code, tool::kExitUsage);
    EXPECT_EQ(Run({"completion", "zsh"}).code, tool::kExitUsage);
}

}  // namespace
