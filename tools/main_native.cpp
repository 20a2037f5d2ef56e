// SPDX-License-Identifier: BSD-3-Clause
// talven, native build: the linked library, on the built-in simulated
// machine when --simulate is given, else on the system's readers (Linux).
#include <exception>
#include <iostream>

#include "tools/exit_codes.h"
#include "tools/interrupt.h"
#include "tools/simulation.h"
#include "tools/standard_streams.h"
#include "tools/system_drives.h"
#include "tools/tool.h"

namespace {

int Run(const std::vector<std::string> &argList)
{
    try {
        const tool::Args args = tool::ParseArgs(argList);
        tool::Simulation simulation(args);
        // From here on the cards' state is saved whatever happens.
        tool::CatchInterrupts();
        // Without --simulate the readers are the system's own.
        const tool::SystemDrives systemDrives(!args.Has("simulate"));
        const int code = tool::RunParsed(args, tool::NativeApi(), std::cout, std::cerr);
        simulation.Finish();
        return code;
    } catch (const tool::ToolError &e) {
        return tool::ReportError(std::cerr, e.code, e.message, tool::WantsJson(argList));
    } catch (const std::exception &e) {
        return tool::ReportError(std::cerr, tool::kExitInternal, std::string("internal error: ") + e.what(),
                                 tool::WantsJson(argList));
    }
}

}  // namespace

int main(int argc, char **argv)
{
    const std::vector<std::string> argList(argv + 1, argv + argc);
    return tool::CloseStandardStreams(Run(argList), tool::WantsJson(argList));
}
