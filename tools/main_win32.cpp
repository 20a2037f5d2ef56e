// SPDX-License-Identifier: BSD-3-Clause
// talven.exe: loads TALVEN.dll at run time (from the program's directory
// first, as LoadLibrary searches) and runs the command line on it.
#include <windows.h>

#include <iostream>

#include "tools/exit_codes.h"
#include "tools/interrupt.h"
#include "tools/standard_streams.h"
#include "tools/tool.h"

namespace {

int Run(const std::vector<std::string> &argList)
{
    tool::Args args;
    try {
        args = tool::ParseArgs(argList);
    } catch (const tool::ToolError &e) {
        return tool::ReportError(std::cerr, e.code, e.message, tool::WantsJson(argList));
    }
    tool::TalvenApi api;
    if (!tool::NeedsNoLibrary(args)) {
        HMODULE module = LoadLibraryA("TALVEN.dll");
        if (module == nullptr)
            return tool::ReportError(std::cerr, tool::kExitLibrary,
                                     "cannot load TALVEN.dll (error " + std::to_string(GetLastError()) + ")",
                                     args.Has("json"));
        std::string missing;
        if (!tool::ApiFromModule(module, &api, &missing))
            return tool::ReportError(std::cerr, tool::kExitLibrary, "TALVEN.dll has no export " + missing,
                                     args.Has("json"));
    }
    tool::CatchInterrupts();
    return tool::RunParsed(args, api, std::cout, std::cerr);
}

}  // namespace

int main(int argc, char **argv)
{
    const std::vector<std::string> argList(argv + 1, argv + argc);
    return tool::CloseStandardStreams(Run(argList), tool::WantsJson(argList));
}
