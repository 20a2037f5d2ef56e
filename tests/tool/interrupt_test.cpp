// SPDX-License-Identifier: BSD-3-Clause
// A stop asked for (SIGINT, SIGTERM) while a command runs: the exchange
// under way finishes, nothing more is sent, what was done is shown (ping:
// the statistics so far; --json: the objects of what ran, then the error
// object), and the code is 130. The card's hook asks for the stop while it
// answers, as a signal arriving during that exchange would.
#include <gtest/gtest.h>

#include "tests/tool/tool_fixture.h"
#include "tools/exit_codes.h"
#include "tools/interrupt.h"

namespace {

using test::Count;

class Interrupt : public test::ToolFixture {
protected:
    void TearDown() override
    {
        tool::SetInterruptedForTest(false);
        test::ToolFixture::TearDown();
    }

    // The card asks for the stop while it answers its n-th APDU.
    std::shared_ptr<sim::Card> CardStoppingAt(size_t n)
    {
        auto card = AddCardReader(0);
        auto seen = std::make_shared<size_t>(0);
        card->SetApduHook([seen, n](const sim::Bytes &) -> std::optional<sim::Bytes> {
            if (++*seen == n)
                tool::SetInterruptedForTest(true);
            return std::nullopt;
        });
        return card;
    }
};

TEST_F(Interrupt, ScriptShowsTheLinesRunAndStops)
{
    auto card = CardStoppingAt(2);
    const std::string script = WriteFile("s", "00A4000C020102\n00D6000002CAFE\n00D6000202BEEF\n00B0000004\n");
    const test::ToolResult r = Run({"script", script});
    EXPECT_EQ(r.code, tool::kExitInterrupted);
    EXPECT_EQ(card->ReceivedApdus().size(), 2u);
    EXPECT_NE(r.out.find("2 < 90 00"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("2 of 4 lines run, 0 unexpected"), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "talven: interrupted by SIGINT after 2 of 4 lines (0 unexpected)\n");
    EXPECT_EQ((*card->File(0x0102))[0], 0xCA);

    tool::SetInterruptedForTest(false);
    auto again = CardStoppingAt(1);
    (void)again;
    const test::ToolResult j = Run({"--json", "script", script});
    EXPECT_EQ(j.code, tool::kExitInterrupted);
    EXPECT_EQ(Count(j.out, "\n"), 2u) << j.out;  // line 1, then the totals
    EXPECT_NE(j.out.find("\"run\":1,\"unexpected\":0,\"complete\":false"), std::string::npos) << j.out;
    EXPECT_EQ(j.err, "{\"error\":\"interrupted by SIGINT after 1 of 4 lines (0 unexpected)\",\"exit\":130}\n");
}

TEST_F(Interrupt, PingPrintsTheStatisticsSoFar)
{
    CardStoppingAt(3);
    const test::ToolResult r = Run({"ping", "-n", "1000"});
    EXPECT_EQ(r.code, tool::kExitInterrupted);
    EXPECT_NE(r.out.find("ping USB1: 3 exchanges of 00 A4 00 0C 02 3F 00"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("answer 90 00 (success): 3"), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "talven: interrupted by SIGINT after 3 of 1000 exchanges\n");

    tool::SetInterruptedForTest(false);
    CardStoppingAt(2);
    const test::ToolResult j = Run({"--json", "ping", "-n", "1000"});
    EXPECT_EQ(j.code, tool::kExitInterrupted);
    EXPECT_NE(j.out.find("\"count\":2,"), std::string::npos) << j.out;
    EXPECT_NE(j.out.find("\"complete\":false"), std::string::npos) << j.out;
    EXPECT_EQ(j.err, "{\"error\":\"interrupted by SIGINT after 2 of 1000 exchanges\",\"exit\":130}\n");
}

TEST_F(Interrupt, ReadAndApduShowWhatCame)
{
    // EF 0103 holds 600 bytes: three READ BINARY commands, stopped after the
    // first (the SELECT is APDU 1).
    auto card = CardStoppingAt(2);
    const test::ToolResult r = Run({"--json", "read", "--select", "0103", "--length", "600"});
    EXPECT_EQ(r.code, tool::kExitInterrupted);
    EXPECT_EQ(card->ReceivedApdus().size(), 2u);
    EXPECT_NE(r.out.find("\"length\":255,\"requested\":600"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("interrupted by SIGINT after 255 of 600 bytes"), std::string::npos) << r.err;

    tool::SetInterruptedForTest(false);
    auto other = CardStoppingAt(1);
    const test::ToolResult a = Run({"apdu", "00A4000C020101", "00B0000004"});
    EXPECT_EQ(a.code, tool::kExitInterrupted);
    EXPECT_EQ(other->ReceivedApdus().size(), 1u);
    EXPECT_EQ(a.out, "> 00 A4 00 0C 02 01 01\n< 90 00  success\n");
    EXPECT_EQ(a.err, "talven: interrupted by SIGINT after 1 of 2 APDUs\n");

    // A command of one exchange has done all it was asked: it says so, and
    // the stop still gives 130 (a script that runs it should stop too).
    tool::SetInterruptedForTest(false);
    auto single = CardStoppingAt(2);
    const test::ToolResult w = Run({"write", "--select", "0101", "41"});
    EXPECT_EQ(w.code, tool::kExitInterrupted);
    EXPECT_EQ(w.out, "wrote 1 bytes at offset 0: 90 00 (success)\n");
    EXPECT_EQ(w.err, "talven: interrupted by SIGINT, after the command had finished\n");
    EXPECT_EQ((*single->File(0x0101))[0], 0x41);
}

}  // namespace
