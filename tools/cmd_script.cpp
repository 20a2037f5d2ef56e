// SPDX-License-Identifier: BSD-3-Clause
// talven script: the lines of a script file in turn, each answer checked
// against the line's expectation (or, without one, against success or a
// warning), GET RESPONSE and Le corrections done on the way and shown.
#include <optional>

#include "tools/card_status.h"
#include "tools/commands.h"
#include "tools/exchange_chain.h"
#include "tools/exit_codes.h"
#include "tools/interrupt.h"
#include "tools/json.h"
#include "tools/progress.h"
#include "tools/reader_session.h"
#include "tools/script_parse.h"
#include "tools/standard_streams.h"
#include "tools/status_words.h"
#include "tools/text_input.h"

namespace tool {
namespace {

// A script is a text a person writes; a larger file is not one.
constexpr size_t kMaxScriptBytes = 16u << 20;
// Room the library relies on for an ATR.
constexpr size_t kAtrRoom = 512;

struct LineOutcome {
    ExchangeChain chain;  // for a reset: one step, the ATR as response
    bool held = true;
};

std::string SwHex(int sw)
{
    const uint8_t b[2] = {static_cast<uint8_t>(sw >> 8), static_cast<uint8_t>(sw)};
    return HexCompact(b, 2);
}

bool AnswerIsFine(int sw) { return SwIsSuccess(sw) || SwIsWarning(sw); }

LineOutcome RunLine(const TalvenApi &api, int slot, const ScriptLine &line, bool automatic)
{
    LineOutcome o;
    if (line.reset) {
        unsigned char length = 0;
        unsigned char atr[kAtrRoom] = {};
        ExchangeStep s;
        s.sw = api.ICC_reset(slot, &length, atr);
        if (s.sw == kSwSuccess)
            s.response.assign(atr, atr + length);
        o.chain.steps.push_back(s);
        o.chain.data = s.response;
        o.chain.sw = s.sw;
    } else if (automatic) {
        o.chain = RunExchangeChain(api, slot, line.apdu);
    } else {
        o.chain.steps.push_back(ExchangeOnce(api, slot, line.apdu));
        o.chain.data = o.chain.steps.front().response;
        o.chain.sw = o.chain.steps.front().sw;
    }
    const ExchangeStep &first = o.chain.steps.front();
    if (line.expect && line.reset)
        o.held = line.expect->MatchesAtr(o.chain.data, o.chain.sw);
    else if (line.expect)
        o.held = line.expect->Matches(o.chain.data, o.chain.sw) || line.expect->Matches(first.response, first.sw);
    else
        o.held = AnswerIsFine(o.chain.sw);
    return o;
}

void PrintText(std::ostream &out, const ScriptLine &line, const LineOutcome &o)
{
    const std::string n = std::to_string(line.number);
    for (const ExchangeStep &s : o.chain.steps) {
        if (line.reset)
            out << n << " > reset\n";
        else
            out << n << " > " << HexSpaced(s.command)
                << (s.reason[0] != '\0' ? std::string("  (") + s.reason + ")" : "") << "\n";
        const std::string meaning = SwMeaning(s.sw);
        out << n << " < " << (s.response.empty() ? "" : HexSpaced(s.response) + "  ") << SwText(s.sw)
            << (meaning.empty() ? "" : "  " + meaning) << "\n";
    }
    if (line.expect)
        out << n << " expect " << line.expect->Text() << ": " << (o.held ? "held" : "DID NOT HOLD") << "\n";
}

std::string LineJson(const ScriptLine &line, const LineOutcome &o)
{
    JsonObject j;
    j.Add("line", static_cast<long>(line.number));
    if (line.reset) {
        j.Add("reset", true).Add("atr", HexCompact(o.chain.data));
    } else {
        std::vector<std::string> steps;
        for (const ExchangeStep &s : o.chain.steps)
            steps.push_back(JsonObject()
                                .Add("command", HexCompact(s.command))
                                .Add("response", HexCompact(s.response))
                                .Add("sw", SwHex(s.sw))
                                .Add("meaning", SwMeaning(s.sw))
                                .Add("reason", s.reason)
                                .Text());
        j.AddRaw("exchanges", JsonArray(steps)).Add("response", HexCompact(o.chain.data));
    }
    j.Add("sw", SwHex(o.chain.sw)).Add("meaning", SwMeaning(o.chain.sw));
    j.AddRaw("expect", line.expect ? JsonString(line.expect->Text()) : "null");
    return j.Add("held", o.held).Text();
}

// The error of an answer that was not the expected one.
ToolError Unexpected(const ScriptLine &line, const LineOutcome &o)
{
    const std::string where = "line " + std::to_string(line.number);
    // What the expectation was matched against, and nothing else: for a
    // reset the ATR alone, or its status word for a two-byte pattern.
    if (line.expect && line.reset && !line.expect->StatusWordOnly())
        return ToolError{kExitExpectation,
                         where + ": expected " + line.expect->Text() +
                             (o.chain.sw == kSwSuccess ? ", the ATR is " + HexSpaced(o.chain.data)
                                                       : ", the reset failed: " + SwDescription(o.chain.sw))};
    if (line.expect && line.reset)
        return ToolError{kExitExpectation,
                         where + ": expected " + line.expect->Text() + ", the reset answered " +
                             SwDescription(o.chain.sw)};
    if (line.expect)
        return ToolError{kExitExpectation,
                         where + ": expected " + line.expect->Text() + ", card answered " +
                             (o.chain.data.empty() ? "" : HexSpaced(o.chain.data) + " ") + SwDescription(o.chain.sw)};
    if (o.chain.sw == kSwTunnelFailure)
        return ToolError{kExitTransport, where + " failed: the reader did not answer (FF FF)"};
    return ToolError{kExitCardStatus, where + ": card answered " + SwDescription(o.chain.sw)};
}

}  // namespace

int RunScript(Context &c)
{
    if (c.args.positional.size() > 1)
        throw ToolError{kExitUsage, "talven script takes one FILE (or - for standard input)"};
    const std::string path = c.args.positional.empty() ? "-" : c.args.positional[0];
    const Script script = ParseScriptFile(ReadTextInput(path, kMaxScriptBytes));
    const std::vector<ScriptLine> &lines = script.lines;
    const bool automatic = !script.noAuto && !c.args.Has("no-auto");
    const ReaderChoice choice = ChooseReader(c.args);
    const ReaderName name = ParseReaderName(choice.name);
    const bool keepGoing = c.args.Has("keep-going");
    if (lines.empty())
        throw ToolError{kExitUsage, "the script holds no command"};
    ReaderSession session(c.api, name, choice.mode);

    // Lines printed to the terminal as they run are progress enough.
    Progress progress(c.err, c.progress && !IsStandardOutputTerminal(c.out), "script", lines.size());
    size_t run = 0, unexpected = 0;
    std::optional<ToolError> first;
    for (const ScriptLine &line : lines) {
        if (Interrupted())
            break;
        const LineOutcome o = RunLine(c.api, session.Slot(), line, automatic);
        ++run;
        progress.Update(run);
        if (c.json)
            c.out << LineJson(line, o) << "\n";
        else
            PrintText(c.out, line, o);
        if (!o.held) {
            ++unexpected;
            if (!first)
                first = Unexpected(line, o);
            if (!keepGoing)
                break;
        }
    }
    progress.Finish();
    if (c.json)
        c.out << JsonObject()
                     .Add("reader", name.display)
                     .Add("lines", static_cast<long>(lines.size()))
                     .Add("run", static_cast<long>(run))
                     .Add("unexpected", static_cast<long>(unexpected))
                     .Add("complete", run == lines.size())
                     .Text()
              << "\n";
    else
        c.out << run << " of " << lines.size() << " lines run, " << unexpected << " unexpected\n";
    FlushOutput(c.out);
    StopIfInterrupted(" after " + std::to_string(run) + " of " + std::to_string(lines.size()) + " lines (" +
                      std::to_string(unexpected) + " unexpected)");
    if (first) {
        if (unexpected > 1 || run < lines.size())
            first->message +=
                " (" + std::to_string(unexpected) + " unexpected, " + std::to_string(lines.size() - run) + " not run)";
        throw *first;
    }
    return kExitOk;
}

}  // namespace tool
