// SPDX-License-Identifier: BSD-3-Clause
// talven list: the readers attached, found through CT_open alone.
#include <vector>

#include "tools/commands.h"
#include "tools/exit_codes.h"
#include "tools/json.h"
#include "tools/reader_session.h"

namespace tool {
namespace {

struct Found {
    ReaderName name;
    MarkerState state;
    bool hasDetails;
    ReaderDetails details;
};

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
            state = ProbeMarkers(name);
        } else if (ProbeMarkers(name) == MarkerState::Private) {
            state = MarkerState::Private;
        } else {
            break;
        }
        found.push_back(Found{name, state, false, {}});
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

} // namespace

int RunList(Context &c)
{
    if (!c.args.positional.empty())
        throw ToolError{kExitUsage, "talven list takes no arguments"};
    const std::vector<Found> found = FindReaders(c.api);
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
                line += Trimmed(f.details.vendor) + " " + Trimmed(f.details.product) + " " + Trimmed(f.details.revision);
            c.out << line << "\n";
        }
    }
    const std::string problem = c.api.AccessProblem != nullptr ? c.api.AccessProblem() : std::string();
    if (found.empty() && !problem.empty())
        throw ToolError{kExitNoAccess, problem};
    if (!problem.empty())
        c.err << (c.json ? JsonObject().Add("warning", problem).Text() : "talven: " + problem) << "\n";
    if (found.empty())
        throw ToolError{kExitNoReader, "no reader found"};
    return kExitOk;
}

} // namespace tool
