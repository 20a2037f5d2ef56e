// talven atr and talven apdu: reset and raw command APDUs.
#include <vector>

#include "tools/card_status.h"
#include "tools/commands.h"
#include "tools/exit_codes.h"
#include "tools/hex.h"
#include "tools/json.h"
#include "tools/reader_session.h"
#include "tools/status_words.h"

namespace tool {
namespace {

// A command APDU needs its four header bytes; the reader's tunnel carries
// at most one 512-byte block.
constexpr size_t kMinApdu = 4;
constexpr size_t kMaxApdu = 512;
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

} // namespace

ReaderChoice ChooseReader(const Args &args)
{
    return ReaderChoice{args.Value("reader", "USB1"), ParseOpenMode(args.Value("mode"))};
}

int RunAtr(Context &c)
{
    if (!c.args.positional.empty())
        throw ToolError{kExitUsage, "talven atr takes no arguments"};
    const ReaderChoice choice = ChooseReader(c.args);
    const ReaderName name = ParseReaderName(choice.name);
    ReaderSession session(c.api, name, choice.mode);
    unsigned char length = 0;
    unsigned char atr[kResponseRoom] = {};
    const int sw = c.api.ICC_reset(session.Slot(), &length, atr);
    RequireSuccess(sw, "reset of the card in " + name.display);
    const Bytes bytes(atr, atr + length);
    if (c.json)
        c.out << JsonObject().Add("reader", name.display).Add("atr", HexCompact(bytes)).Text() << "\n";
    else
        c.out << HexSpaced(bytes) << "\n";
    return kExitOk;
}

int RunApdu(Context &c)
{
    if (c.args.positional.empty())
        throw ToolError{kExitUsage, "talven apdu needs at least one APDU (see talven apdu --help)"};
    // Every APDU is checked before the reader is opened.
    std::vector<Bytes> commands;
    for (size_t i = 0; i < c.args.positional.size(); ++i) {
        const std::string what = "APDU " + std::to_string(i + 1);
        Bytes apdu = ParseHex(c.args.positional[i], what);
        if (apdu.size() < kMinApdu)
            throw ToolError{kExitBadLength, what + " has " + std::to_string(apdu.size()) +
                                                " bytes; it needs at least CLA INS P1 P2 (quote an APDU "
                                                "that holds blanks)"};
        if (apdu.size() > kMaxApdu)
            throw ToolError{kExitBadLength, what + " has " + std::to_string(apdu.size()) +
                                                " bytes; the reader carries at most 512"};
        commands.push_back(std::move(apdu));
    }
    const ReaderChoice choice = ChooseReader(c.args);
    const ReaderName name = ParseReaderName(choice.name);
    const bool keepGoing = c.args.Has("keep-going");
    const bool stopOnWarning = c.args.Has("stop-on-warning");
    ReaderSession session(c.api, name, choice.mode);

    std::vector<Exchange> done;
    done.reserve(commands.size());
    int failed = 0;          // the first failing status word, 0 when none
    for (const Bytes &command : commands) {
        Exchange e;
        e.command = command;
        int length = 0;
        unsigned char response[kResponseRoom] = {};
        e.sw = c.api.ICC_tsi_api(session.Slot(), static_cast<int>(command.size()), command.data(), &length,
                                 response);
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
    if (failed != 0) {
        const size_t skipped = commands.size() - done.size();
        RequireSuccess(failed, skipped == 0 ? std::string("APDU exchange")
                                            : "APDU exchange (" + std::to_string(skipped) + " not sent)");
    }
    return kExitOk;
}

} // namespace tool
