// SPDX-License-Identifier: BSD-3-Clause
// talven atr and talven apdu: reset and raw command APDUs.
#include <vector>

#include "tools/apdu_text.h"
#include "tools/atr_print.h"
#include "tools/card_status.h"
#include "tools/commands.h"
#include "tools/exit_codes.h"
#include "tools/hex.h"
#include "tools/interrupt.h"
#include "tools/json.h"
#include "tools/reader_session.h"
#include "tools/status_words.h"

namespace tool {
namespace {

// Room the library relies on for a response: 255 bytes and a terminator.
constexpr size_t kResponseRoom = 512;

struct Exchange {
    Bytes command;
    Bytes response;
    int sw = 0;
};

std::string ExchangeJson(const Exchange &e)
{
    return JsonObject()
        .Add("command", HexCompact(e.command))
        .Add("response", HexCompact(e.response))
        .Add("sw", HexCompact(std::vector<uint8_t>{static_cast<uint8_t>(e.sw >> 8), static_cast<uint8_t>(e.sw)}))
        .Add("meaning", SwMeaning(e.sw))
        .Text();
}

}  // namespace

ReaderChoice ChooseReader(const Args &args)
{
    return ReaderChoice{args.Value("reader", "USB1"), ParseOpenMode(args.Value("mode"))};
}

namespace {

// The longest ATR the program takes to decode: what ICC_reset can report.
constexpr size_t kMaxDecodedAtr = 255;

Bytes ParseGivenAtr(const Args &args)
{
    std::string text;
    for (const std::string &p : args.positional)
        text += p;
    Bytes atr = ParseHex(text, "ATR");
    if (atr.empty() || atr.size() > kMaxDecodedAtr)
        throw ToolError{kExitBadLength, "ATR has " + std::to_string(atr.size()) + " bytes; --decode takes 1 to 255"};
    return atr;
}

int ShowAtr(Context &c, const std::string &reader, const Bytes &atr, bool decode)
{
    const AtrDecoding d = decode ? DecodeAtr(atr.data(), atr.size()) : AtrDecoding{};
    if (c.json) {
        JsonObject o;
        if (!reader.empty())
            o.Add("reader", reader);
        o.Add("atr", HexCompact(atr));
        if (decode)
            o.AddRaw("decoding", AtrDecodingJson(d));
        c.out << o.Text() << "\n";
    } else {
        c.out << (decode ? "ATR  " : "") << HexSpaced(atr) << "\n";
        if (decode)
            c.out << AtrDecodingText(d);
    }
    if (decode && !d.fault.empty())
        throw ToolError{kExitMalformedAtr, "malformed ATR: " + d.fault};
    return kExitOk;
}

}  // namespace

int RunAtr(Context &c)
{
    const bool decode = c.args.Has("decode");
    if (!c.args.positional.empty() && !decode)
        throw ToolError{kExitUsage, "talven atr takes no arguments (an ATR to decode goes with --decode)"};
    // An ATR given on the command line is decoded without a reader.
    if (!c.args.positional.empty())
        return ShowAtr(c, "", ParseGivenAtr(c.args), true);
    const ReaderChoice choice = ChooseReader(c.args);
    const ReaderName name = ParseReaderName(choice.name);
    ReaderSession session(c.api, name, choice.mode);
    unsigned char length = 0;
    unsigned char atr[kResponseRoom] = {};
    const int sw = c.api.ICC_reset(session.Slot(), &length, atr);
    RequireSuccess(sw, "reset of the card in " + name.display);
    return ShowAtr(c, name.display, Bytes(atr, atr + length), decode);
}

int RunApdu(Context &c)
{
    if (c.args.positional.empty())
        throw ToolError{kExitUsage, "talven apdu needs at least one APDU (see talven apdu --help)"};
    // Every APDU is checked before the reader is opened.
    std::vector<Bytes> commands;
    for (size_t i = 0; i < c.args.positional.size(); ++i) {
        commands.push_back(ParseCommandApdu(c.args.positional[i], "APDU " + std::to_string(i + 1)));
    }
    const ReaderChoice choice = ChooseReader(c.args);
    const ReaderName name = ParseReaderName(choice.name);
    const bool keepGoing = c.args.Has("keep-going");
    const bool stopOnWarning = c.args.Has("stop-on-warning");
    ReaderSession session(c.api, name, choice.mode);

    std::vector<Exchange> done;
    done.reserve(commands.size());
    int failed = 0;  // the first failing status word, 0 when none
    for (const Bytes &command : commands) {
        if (Interrupted())
            break;
        Exchange e;
        e.command = command;
        int length = 0;
        unsigned char response[kResponseRoom] = {};
        e.sw = c.api.ICC_tsi_api(session.Slot(), static_cast<int>(command.size()), command.data(), &length, response);
        // A bare status word leaves the buffer untouched, whatever length the
        // reader announced; only 90 00 comes with response data.
        if (length > 0 && e.sw == kSwSuccess)
            e.response.assign(response, response + length);
        if (!c.json) {
            c.out << "> " << HexSpaced(e.command) << "\n< " << (e.response.empty() ? "" : HexSpaced(e.response) + "  ")
                  << SwText(e.sw);
            const std::string meaning = SwMeaning(e.sw);
            c.out << (meaning.empty() ? "" : "  " + meaning) << "\n";
        }
        done.push_back(e);
        // A warning (62 xx, 63 xx) is shown but is no failure unless asked.
        if (!SwIsSuccess(e.sw) && (stopOnWarning || !SwIsWarning(e.sw))) {
            // A tunnel failure outweighs a card's refusal in the exit code.
            if (failed == 0 || e.sw == kSwTunnelFailure)
                failed = e.sw;
            if (!keepGoing)
                break;
        }
    }
    if (c.json) {
        std::vector<std::string> items;
        items.reserve(done.size());
        for (const Exchange &e : done)
            items.push_back(ExchangeJson(e));
        c.out << JsonObject()
                     .Add("reader", name.display)
                     .AddRaw("exchanges", JsonArray(items))
                     .Add("complete", done.size() == commands.size())
                     .Text()
              << "\n";
    }
    StopIfInterrupted(" after " + std::to_string(done.size()) + " of " + std::to_string(commands.size()) + " APDUs");
    if (failed != 0) {
        const size_t skipped = commands.size() - done.size();
        RequireSuccess(failed,
                       skipped == 0 ? std::string("APDU exchange")
                                    : "APDU exchange (" + std::to_string(skipped) + " not sent)");
    }
    return kExitOk;
}

}  // namespace tool
