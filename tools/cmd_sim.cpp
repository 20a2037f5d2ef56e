// SPDX-License-Identifier: BSD-3-Clause
// talven sim remove|insert|unplug|plug|status [READER...]: takes a simulated
// reader's card out or puts it back, unplugs the reader or plugs it in
// again, or tells which, through the files of the folder TALVEN_SIM_DIR
// names (sim/card_presence.h). Every running
// simulation that follows that folder sees the change at its next card
// command: talven --simulate, libtalven-sim.so, pcscd's talven:sim readers.
#include <cstdlib>
#include <vector>

#include "sim/card_presence.h"
#include "tools/commands.h"
#include "tools/exit_codes.h"
#include "tools/json.h"
#include "tools/reader_session.h"

namespace tool {

int RunSim(Context &c)
{
    const std::vector<std::string> &words = c.args.positional;
    const std::string action = words.empty() ? std::string() : words[0];
    if (action != "remove" && action != "insert" && action != "unplug" && action != "plug" && action != "status")
        throw ToolError{kExitUsage,
                        "talven sim takes remove, insert, unplug, plug or status, then the readers (default USB1)"};
    const std::string dir = sim::PresenceDirFromEnvironment();
    if (dir.empty())
        throw ToolError{kExitUsage,
                        std::string("talven sim needs the folder of the simulation in ") + sim::kPresenceDirVariable};
    std::vector<ReaderName> readers;
    for (size_t i = 1; i < words.size(); ++i)
        readers.push_back(ParseReaderName(words[i]));
    if (readers.empty())
        readers.push_back(ReaderNameFor(1));
    std::vector<std::string> items;
    for (const ReaderName &r : readers) {
        std::string error;
        const bool ok = action == "remove" || action == "insert"
            ? sim::SetCardInserted(dir, r.display, action == "insert", &error)
            : action == "unplug" || action == "plug" ? sim::SetReaderPlugged(dir, r.display, action == "plug", &error)
                                                     : true;
        if (!ok)
            throw ToolError{kExitFile, error};
        const bool in = sim::CardInserted(dir, r.display);
        const bool plugged = sim::ReaderPlugged(dir, r.display);
        if (c.json)
            items.push_back(
                JsonObject().Add("reader", r.display).Add("card", in ? "in" : "out").Add("plugged", plugged).Text());
        else
            c.out << r.display << (plugged ? "" : " unplugged,") << (in ? " card in" : " card out") << "\n";
    }
    if (c.json)
        c.out << JsonObject().AddRaw("readers", JsonArray(items)).Text() << "\n";
    return kExitOk;
}

}  // namespace tool
