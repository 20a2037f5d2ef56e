// SPDX-License-Identifier: BSD-3-Clause
// The talven program in-process on a simulated machine: run a command line,
// get its exit code and both outputs; readers with the demo card.
#ifndef TALVEN_TESTS_TOOL_TOOL_FIXTURE_H
#define TALVEN_TESTS_TOOL_TOOL_FIXTURE_H

#include <sstream>
#include <string>
#include <vector>

#include "sim/card.h"
#include "tests/native/sim_fixture.h"
#include "tools/talven_api.h"
#include "tools/tool.h"

namespace test {

struct ToolResult {
    int code;
    std::string out;
    std::string err;
};

class ToolFixture : public SimFixture {
protected:
    ToolResult Run(const std::vector<std::string> &argv)
    {
        std::ostringstream out, err;
        const int code = tool::RunTool(argv, api, out, err);
        return ToolResult{code, out.str(), err.str()};
    }

    std::shared_ptr<sim::Card> AddCardReader(unsigned drive)
    {
        auto card = sim::MakeDemoCard();
        AddReader(drive)->InsertCard(card);
        return card;
    }

    // A file in the process's private directory holding text.
    std::string WriteFile(const std::string &name, const std::string &text);

    size_t DeviceCommands() const
    {
        size_t n = 0;
        for (const auto &d : world.Devices())
            n += d.second->Log().size();
        return n;
    }

    tool::TalvenApi api = tool::NativeApi();
};

// How often `part` occurs in `text`.
size_t Count(const std::string &text, const std::string &part);

}  // namespace test

#endif
