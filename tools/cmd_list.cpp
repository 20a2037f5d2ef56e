// SPDX-License-Identifier: BSD-3-Clause
// talven list: the readers attached, found through CT_open alone.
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

// What list --atr found in a reader.
struct CardSeen {
    bool tried = false;  // not for a reader held privately elsewhere
    bool present = false;
    Bytes atr;
    std::string problem;  // "no card", or the error
};

struct Found {
    ReaderName name;
    MarkerState state;
    bool hasDetails;
    ReaderDetails details;
    CardSeen card;
};

// A reader answers a reset without a card NOT READY, medium not present
// (sense 2/3A): the library reports FF FF, the SCSI observer (native
// build) tells why.
bool g_sawNoMedium = false;
void WatchForNoMedium(const ScsiRecord &r)
{
    if (r.senseKey == 0x02 && r.asc == 0x3A)
        g_sawNoMedium = true;
}

constexpr size_t kAtrRoom = 512;  // the library writes up to 256

CardSeen ResetCard(const TalvenApi &api, const ReaderName &name)
{
    CardSeen seen;
    seen.tried = true;
    const int slot = api.CT_open(name.libraryName.c_str(), 1, 0);
    if (slot < 0) {
        seen.problem = "cannot be opened";
        return seen;
    }
    g_sawNoMedium = false;
    if (api.WatchScsi != nullptr)
        api.WatchScsi(&WatchForNoMedium);
    unsigned char length = 0;
    unsigned char atr[kAtrRoom] = {};
    const int sw = api.ICC_reset(slot, &length, atr);
    if (api.WatchScsi != nullptr)
        api.WatchScsi(nullptr);
    api.CT_close(slot);
    if (sw == kSwSuccess && length > 0) {
        seen.present = true;
        seen.atr.assign(atr, atr + length);
    } else if (g_sawNoMedium) {
        seen.problem = "no card";
    } else {
        seen.problem = SwDescription(sw);
    }
    return seen;
}

// Opening with mode 0 takes no marker, so the probe neither blocks nor
// disturbs other processes. CT_open refuses a number for two reasons: its
// private marker exists, or fewer readers are attached. Only the first lets
// a higher number exist, so the search goes past it and ends at the second.
std::vector<Found> FindReaders(const TalvenApi &api)
{
    std::vector<Found> found;
    for (int n = 1; n <= kReaderMaxNumber; ++n) {
        const ReaderName name = ReaderNameFor(n);
        const int slot = api.CT_open(name.libraryName.c_str(), 0, 0);
        MarkerState state = MarkerState::None;
        if (slot > 0) {
            api.CT_close(slot);
            state = ProbeMarkers(api, name);
        } else {
            // A marker that cannot be made stops the search: the number's
            // refusal says nothing then.
            ThrowMarkerProblem(api);
            if (ProbeMarkers(api, name) != MarkerState::Private)
                break;
            state = MarkerState::Private;
        }
        found.push_back(Found{name, state, false, {}, {}});
    }
    for (Found &f : found) {
        if (api.Details != nullptr)
            f.hasDetails = api.Details(f.name.number, &f.details);
    }
    return found;
}

std::string Trimmed(const std::string &s)
{
    const size_t end = s.find_last_not_of(' ');
    return end == std::string::npos ? std::string() : s.substr(0, end + 1);
}

}  // namespace

int RunList(Context &c)
{
    if (!c.args.positional.empty())
        throw ToolError{kExitUsage, "talven list takes no arguments"};
    std::vector<Found> found = FindReaders(c.api);
    const bool atr = c.args.Has("atr");
    for (Found &f : found) {
        if (atr && f.state != MarkerState::Private)
            f.card = ResetCard(c.api, f.name);
    }
    if (c.json) {
        std::vector<std::string> items;
        for (const Found &f : found) {
            JsonObject o;
            o.Add("name", f.name.display).Add("number", static_cast<long>(f.name.number));
            o.Add("state", MarkerStateText(f.state));
            if (f.hasDetails) {
                o.Add("vendor", Trimmed(f.details.vendor)).Add("product", Trimmed(f.details.product));
                o.Add("revision", Trimmed(f.details.revision));
                if (!f.details.node.empty())
                    o.Add("node", f.details.node);
            }
            if (atr) {
                o.Add("card",
                      !f.card.tried                     ? "not tried"
                          : f.card.present              ? "present"
                          : f.card.problem == "no card" ? "absent"
                                                        : "error");
                o.AddRaw("atr", f.card.present ? JsonString(HexCompact(f.card.atr)) : "null");
                if (!f.card.present && f.card.tried)
                    o.Add("problem", f.card.problem);
            }
            items.push_back(o.Text());
        }
        c.out << JsonObject().AddRaw("readers", JsonArray(items)).Text() << "\n";
    } else {
        for (const Found &f : found) {
            std::string line = f.name.display;
            line.resize(7, ' ');
            if (f.hasDetails && !f.details.node.empty()) {
                line += f.details.node;
                line.resize(line.size() < 17 ? 17 : line.size() + 1, ' ');
            }
            std::string state = MarkerStateText(f.state);
            if (f.hasDetails)
                state.resize(11, ' ');
            line += state;
            if (f.hasDetails)
                line +=
                    Trimmed(f.details.vendor) + " " + Trimmed(f.details.product) + " " + Trimmed(f.details.revision);
            if (atr && f.card.tried)
                line += f.card.present ? "  ATR " + HexSpaced(f.card.atr) : "  " + f.card.problem;
            else if (atr)
                line += "  (card not reset: held privately elsewhere)";
            c.out << line << "\n";
        }
    }
    const std::string problem = c.api.AccessProblem != nullptr ? c.api.AccessProblem(!found.empty()) : std::string();
    if (found.empty() && !problem.empty())
        throw ToolError{kExitNoAccess, problem};
    if (!problem.empty())
        c.err << (c.json ? JsonObject().Add("warning", problem).Text() : "talven: " + problem) << "\n";
    if (found.empty())
        throw ToolError{kExitNoReader, "no reader found"};
    return kExitOk;
}

}  // namespace tool
