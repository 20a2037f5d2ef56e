// SPDX-License-Identifier: BSD-3-Clause
// talven script on the simulated demo card: expectations, the automatic
// GET RESPONSE on 61 xx and the re-send on 6C xx, stopping or going on,
// every fault of the text found before anything is sent; and the pattern
// and Le rules underneath.
#include <gtest/gtest.h>

#include "tests/tool/tool_fixture.h"
#include "tools/exchange_chain.h"
#include "tools/exit_codes.h"
#include "tools/response_pattern.h"
#include "tools/script_parse.h"

namespace {

using test::Count;

const sim::Bytes kSelectApp = {0x00, 0xA4, 0x04, 0x00, 0x07, 0xF0, 0x54, 0x41, 0x4C, 0x56, 0x45, 0x4E};
const char kSelectAppText[] = "00 A4 04 00 07 F0 54 41 4C 56 45 4E";

struct ScriptCase {
    const char *what;
    std::string script;
    std::vector<std::string> extra;  // options after "script FILE"
    int code;
    std::vector<std::string> outParts;
    const char *errPart;               // "" when standard error stays empty
    std::vector<sim::Bytes> received;  // what the card got, in order
};

class Script : public test::ToolFixture {};

TEST_F(Script, LinesRunAgainstTheDemoCard)
{
    const std::string sel = std::string(kSelectAppText);
    const sim::Bytes getResponse = {0x00, 0xC0, 0x00, 0x00, 0x10};
    const sim::Bytes challenge0 = {0x00, 0x84, 0x00, 0x00, 0x00};
    const sim::Bytes challenge8 = {0x00, 0x84, 0x00, 0x00, 0x08};
    const sim::Bytes selectEf = {0x00, 0xA4, 0x00, 0x0C, 0x02, 0x01, 0x02};
    const sim::Bytes read4 = {0x00, 0xB0, 0x00, 0x00, 0x04};
    const ScriptCase cases[] = {
        {"61 xx then GET RESPONSE, 6C xx then the right Le",
         "# the demo application\nreset # expect 3B *\n" + sel + " # expect 61xx\n00 84 00 00 00 # expect * 9000\n",
         {},
         tool::kExitOk,
         {"2 > reset\n2 < 3B 02 14 50  90 00  success\n2 expect 3B *: held\n",
          "3 > " + sel +
              "\n3 < 61 10  16 more response bytes available\n3 > 00 C0 00 00 10  (GET RESPONSE)\n"
              "3 < 6F 0E 84 07 F0 54 41 4C 56 45 4E A5 03 88 01 01  90 00  success\n3 expect 61xx: held\n",
          "4 > 00 84 00 00 00\n4 < 6C 08  wrong Le: 8 bytes available\n4 > 00 84 00 00 08  (Le from 6C)\n",
          "3 of 3 lines run, 0 unexpected\n"},
         "",
         {kSelectApp, getResponse, challenge0, challenge8}},
        // An expectation holds on the first answer or on the last.
        {"9000 holds after GET RESPONSE",
         sel + "   # expect 9000\n",
         {},
         tool::kExitOk,
         {"1 expect 9000: held"},
         "",
         {kSelectApp, getResponse}},
        {"the FCI matched in full",
         sel + " # expect 6F 0E 84 07 F0 54 41 4C 56 45 4E A5 03 88 01 01 90 00\n",
         {},
         tool::kExitOk,
         {"held"},
         "",
         {kSelectApp, getResponse}},
        {"data with wildcards",
         "00A4000C020102\n00B0000004 # expect 00 01 x2 03 90 00\n",
         {},
         tool::kExitOk,
         {"2 expect 00 01 x2 03 90 00: held"},
         "",
         {selectEf, read4}},
        {"first unexpected answer stops the run",
         "00A4000C020102 # expect 9000\n00B0000004 # expect 00 01 02 04 *\n00B0000004\n",
         {},
         tool::kExitExpectation,
         {"2 expect 00 01 02 04 *: DID NOT HOLD\n", "2 of 3 lines run, 1 unexpected\n"},
         "talven: line 2: expected 00 01 02 04 *, card answered 00 01 02 03 90 00 (success) (1 unexpected, 1 not "
         "run)\n",
         {selectEf, read4}},
        {"--keep-going runs every line",
         "00A4000C020999 # expect 9000\n00A4000C020102 # expect 6A82\n00B0000004\n",
         {"--keep-going"},
         tool::kExitExpectation,
         {"3 of 3 lines run, 2 unexpected\n", "3 < 00 01 02 03  90 00"},
         "talven: line 1: expected 9000, card answered 6A 82 (file not found) (2 unexpected, 0 not run)\n",
         {{0x00, 0xA4, 0x00, 0x0C, 0x02, 0x09, 0x99}, selectEf, read4}},
        {"an error without expectation is the card's error",
         "00A4000C020999\n00B0000004\n",
         {},
         tool::kExitCardStatus,
         {"1 < 6A 82  file not found\n"},
         "talven: line 1: card answered 6A 82 (file not found) (1 unexpected, 1 not run)\n",
         {{0x00, 0xA4, 0x00, 0x0C, 0x02, 0x09, 0x99}}},
        {"an expected error is no error",
         "00A4000C020999 # expect 6A82\n",
         {},
         tool::kExitOk,
         {"held"},
         "",
         {{0x00, 0xA4, 0x00, 0x0C, 0x02, 0x09, 0x99}}},
        {"nothing waits for GET RESPONSE",
         "00 C0 00 00 10 # expect 6985\n",
         {},
         tool::kExitOk,
         {"1 < 69 85  conditions of use not satisfied\n"},
         "",
         {getResponse}},
        {"reset that does not match",
         "reset # expect 3F *\n",
         {},
         tool::kExitExpectation,
         {"DID NOT HOLD"},
         "talven: line 1: expected 3F *, the ATR is 3B 02 14 50\n",
         {}},
        {"reset expecting a status word",
         "reset # expect 6Axx\n",
         {},
         tool::kExitExpectation,
         {"DID NOT HOLD"},
         "talven: line 1: expected 6Axx, the reset answered 90 00 (success)\n",
         {}},
        // The ATR is matched alone, without the reader's status word.
        {"reset matched in full",
         "reset # expect 3B 02 14 50\nreset # expect 9000\nreset # expect 3B 02 14 50 90 00\n",
         {},
         tool::kExitExpectation,
         {"1 expect 3B 02 14 50: held", "2 expect 9000: held", "DID NOT HOLD"},
         "talven: line 3: expected 3B 02 14 50 90 00, the ATR is 3B 02 14 50\n",
         {}},
        // Scripts as scriptor writes them, with their own GET RESPONSE lines.
        {"scriptor style with --no-auto",
         "# scriptor style\nreset\n" + sel + "\n00 C0 00 00 10\n00 84 00 00 08\nexit\nnot sent, not read\n",
         {"--no-auto"},
         tool::kExitOk,
         {"3 < 61 10  16 more response bytes available\n4 > 00 C0 00 00 10\n"
          "4 < 6F 0E 84 07 F0 54 41 4C 56 45 4E A5 03 88 01 01  90 00  success\n",
          "4 of 4 lines run, 0 unexpected\n"},
         "",
         {kSelectApp, getResponse, challenge8}},
        {"scriptor style with the directive in the script",
         "# talven: no-auto\n" + sel +
             " # expect 6110\n00 C0 00 00 10 # expect 6F * 9000\n00 84 00 00 00 # expect 6C08\n",
         {},
         tool::kExitOk,
         {"3 of 3 lines run, 0 unexpected\n"},
         "",
         {kSelectApp, getResponse, challenge0}},
        {"scriptor style without --no-auto: the card has nothing left",
         sel + "\n00 C0 00 00 10\n",
         {},
         tool::kExitCardStatus,
         {"2 < 69 85  conditions of use not satisfied\n"},
         "talven: line 2: card answered 69 85 (conditions of use not satisfied)\n",
         {kSelectApp, getResponse, getResponse}},
        {"exit with an expectation is refused",
         "exit # expect 9000\n",
         {},
         tool::kExitUsage,
         {},
         "talven: line 1: exit takes no expectation\n",
         {}},
        {"comments, prose, CRLF and blank lines",
         "# expected answers follow\r\n\r\n   \t\r\n00A4000C020102 # select it, expected to work\r\n"
         "00B0000004#expect 00010203 9000\r\n",
         {},
         tool::kExitOk,
         {"2 of 2 lines run, 0 unexpected"},
         "",
         {selectEf, read4}},
    };
    auto reader = AddReader(0);
    for (const ScriptCase &c : cases) {
        SCOPED_TRACE(c.what);
        auto card = sim::MakeDemoCard();
        reader->InsertCard(card);
        std::vector<std::string> argv = {"script", WriteFile("case.script", c.script)};
        argv.insert(argv.end(), c.extra.begin(), c.extra.end());
        const test::ToolResult r = Run(argv);
        EXPECT_EQ(r.code, c.code) << r.err;
        for (const std::string &part : c.outParts)
            EXPECT_NE(r.out.find(part), std::string::npos) << "wanted: " << part << "\nin: " << r.out;
        EXPECT_EQ(r.err, c.errPart);
        EXPECT_EQ(card->ReceivedApdus(), c.received);
    }
}

TEST_F(Script, JsonGivesOneObjectPerLineThenTheTotals)
{
    AddCardReader(0);
    const std::string path = WriteFile("json.script", std::string("reset\n") + kSelectAppText + " # expect 61xx\n");
    const test::ToolResult r = Run({"script", "--json", path});
    EXPECT_EQ(r.code, tool::kExitOk) << r.err;
    EXPECT_EQ(r.out,
              "{\"line\":1,\"reset\":true,\"atr\":\"3B021450\",\"sw\":\"9000\",\"meaning\":\"success\",\"expect\":null,"
              "\"held\":true}\n"
              "{\"line\":2,\"exchanges\":["
              "{\"command\":\"00A4040007F054414C56454E\",\"response\":\"\",\"sw\":\"6110\","
              "\"meaning\":\"16 more response bytes available\",\"reason\":\"\"},"
              "{\"command\":\"00C0000010\",\"response\":\"6F0E8407F054414C56454EA503880101\",\"sw\":\"9000\","
              "\"meaning\":\"success\",\"reason\":\"GET RESPONSE\"}],"
              "\"response\":\"6F0E8407F054414C56454EA503880101\",\"sw\":\"9000\",\"meaning\":\"success\","
              "\"expect\":\"61xx\",\"held\":true}\n"
              "{\"reader\":\"USB1\",\"lines\":2,\"run\":2,\"unexpected\":0,\"complete\":true}\n");
}

std::string ManyResets(size_t count)
{
    std::string text;
    for (size_t i = 0; i < count; ++i)
        text += "reset\n";
    return text;
}

TEST_F(Script, FaultsOfTheTextAreFoundBeforeAnythingIsSent)
{
    auto card = AddCardReader(0);
    struct Bad {
        std::string script;
        int code;
        const char *errPart;
    };
    const Bad cases[] = {
        {"reset\n00 A4 0\n", tool::kExitBadHex, "line 2: odd number of hex digits"},
        {"reset\n\n00 A4\n", tool::kExitBadLength, "line 3 has 2 bytes; it needs at least CLA INS P1 P2"},
        {"resett\n", tool::kExitBadHex, "line 1: 'r' at position 1"},
        {"# expect 9000\n", tool::kExitUsage, "line 1: an expectation without a command"},
        {"00A4000C # expect 9Z00\n", tool::kExitBadHex, "line 1 (expect): 'Z' at position 2"},
        {"00A4000C # expect 900\n", tool::kExitBadHex, "line 1 (expect): a hex digit without its pair"},
        {"00A4000C # expect\n", tool::kExitUsage, "expect needs a status word or a response pattern"},
        {"reset\n" + std::string(5000, '0') + "\n", tool::kExitLimit, "line 2 is longer than 4096"},
        {ManyResets(tool::kMaxScriptLines + 1), tool::kExitLimit, "the script has more than 100000 commands"},
        {"# nothing but comments\n\n", tool::kExitUsage, "the script holds no command"},
    };
    for (const Bad &c : cases) {
        SCOPED_TRACE(c.script.substr(0, 40));
        const test::ToolResult r = Run({"script", WriteFile("bad.script", c.script)});
        EXPECT_EQ(r.code, c.code);
        EXPECT_NE(r.err.find(c.errPart), std::string::npos) << r.err;
        EXPECT_EQ(Count(r.err, "\n"), 1u) << r.err;
        EXPECT_EQ(r.out, "");
    }
    const test::ToolResult missing = Run({"script", test::PrivateMutexDirectory() + "/no-such.script"});
    EXPECT_EQ(missing.code, tool::kExitFile);
    EXPECT_NE(missing.err.find("cannot open"), std::string::npos);
    const test::ToolResult directory = Run({"script", test::PrivateMutexDirectory()});
    EXPECT_EQ(directory.code, tool::kExitFile);
    EXPECT_NE(directory.err.find("cannot read"), std::string::npos) << directory.err;
    EXPECT_EQ(Run({"script", "a", "b"}).code, tool::kExitUsage);
    EXPECT_TRUE(card->ReceivedApdus().empty());
    EXPECT_EQ(DeviceCommands(), 0u);
}

// A warning (62 xx, 63 xx) is no failure for a line without expectation.
TEST_F(Script, WarningsDoNotStopTheRun)
{
    auto card = AddCardReader(0);
    card->SetApduHook([](const sim::Bytes &apdu) -> std::optional<sim::Bytes> {
        if (apdu[1] == 0x20)
            return sim::StatusWord(0x63C2);
        return std::nullopt;
    });
    const test::ToolResult r = Run({"script", WriteFile("w.script", "00 20 00 01 00\n00A4000C020102\n")});
    EXPECT_EQ(r.code, tool::kExitOk) << r.err;
    EXPECT_NE(r.out.find("1 < 63 C2  verification failed, 2 tries left\n"), std::string::npos) << r.out;
    EXPECT_EQ(card->ReceivedApdus().size(), 2u);
}

TEST(ResponsePattern, MatchesStatusWordsAndWholeAnswers)
{
    struct Case {
        const char *pattern;
        sim::Bytes data;
        int sw;
        bool matches;
    };
    const Case cases[] = {
        {"9000", {}, 0x9000, true},
        {"9000", {0x01, 0x02}, 0x9000, true},  // two bytes: the status word alone
        {"90 00", {}, 0x6A82, false},
        {"61xx", {}, 0x6110, true},
        {"61XX", {}, 0x6210, false},
        {"6Cx8", {}, 0x6C08, true},
        {"6Cx8", {}, 0x6C09, false},
        {"*", {}, 0x9000, true},
        {"* 9000", {0x01}, 0x9000, true},
        {"*9000", {}, 0x9000, true},
        {"01 * 9000", {0x01}, 0x9000, true},
        {"01 * 9000", {0x01, 0x02, 0x03}, 0x9000, true},
        {"01 * 03 * 9000", {0x01, 0x03, 0x02, 0x03}, 0x9000, true},
        {"01 * 03 * 9000", {0x01, 0x02}, 0x9000, false},
        {"01 02 90 00", {0x01, 0x02}, 0x9000, true},
        {"01 02 90 00", {0x01, 0x02, 0x03}, 0x9000, false},
        {"01 * 90 00", {0x02}, 0x9000, false},
        {"x1 9000", {0xF1}, 0x9000, true},
        {"1x 9000", {0xF1}, 0x9000, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(tool::ResponsePattern::Parse(c.pattern, "test").Matches(c.data, c.sw), c.matches);
    }
}

TEST(ExchangeChain, LeIsSetForEachCase)
{
    const struct {
        sim::Bytes command;
        sim::Bytes withLe;
    } cases[] = {
        {{0x00, 0x84, 0x00, 0x00}, {0x00, 0x84, 0x00, 0x00, 0x08}},                                // case 1
        {{0x00, 0x84, 0x00, 0x00, 0x00}, {0x00, 0x84, 0x00, 0x00, 0x08}},                          // case 2
        {{0x00, 0xA4, 0x04, 0x00, 0x01, 0xAA}, {0x00, 0xA4, 0x04, 0x00, 0x01, 0xAA, 0x08}},        // case 3
        {{0x00, 0xA4, 0x04, 0x00, 0x01, 0xAA, 0x00}, {0x00, 0xA4, 0x04, 0x00, 0x01, 0xAA, 0x08}},  // case 4
    };
    for (const auto &c : cases)
        EXPECT_EQ(tool::WithLe(c.command, 0x08), c.withLe);
}

}  // namespace
