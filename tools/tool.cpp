#include "tools/tool.h"

#include "tools/commands.h"
#include "tools/exit_codes.h"
#include "tools/progress.h"
#include "tools/trace.h"

namespace tool {

#ifndef TALVEN_TOOL_VERSION
#define TALVEN_TOOL_VERSION "0"
#endif

const char kVersionText[] = "talven " TALVEN_TOOL_VERSION " (TALVEN.dll interface: 26 exports)";

int ReportError(std::ostream &err, int code, const std::string &message)
{
    err << "talven: " << message << "\n";
    err.flush();
    return code;
}

bool NeedsNoLibrary(const Args &args)
{
    return args.Has("help") || (args.command.empty() && args.Has("version")) || args.command.empty() ||
           FindCommand(args.command) == nullptr;
}

int RunParsed(const Args &args, const TalvenApi &api, std::ostream &out, std::ostream &err)
{
    try {
        if (args.command.empty()) {
            if (args.Has("version")) {
                out << kVersionText << "\n";
                return kExitOk;
            }
            if (args.Has("help")) {
                out << OverviewHelp();
                return kExitOk;
            }
            return ReportError(err, kExitUsage, "no command given (see talven --help)");
        }
        const Command *command = FindCommand(args.command);
        if (command == nullptr)
            throw ToolError{kExitUsage, "unknown command '" + args.command + "' (see talven --help)"};
        if (args.Has("help")) {
            out << command->help;
            return kExitOk;
        }
        CheckOptions(args, command->options);
        const TraceLevel level = ParseTraceLevel(args);
        const ScopedTrace trace(api, level, err);
        Context context{trace.Api(), args, out, err, args.Has("json"),
                        level == TraceLevel::Off && IsStandardErrorTerminal(err)};
        const int code = command->run(context);
        out.flush();
        return code;
    } catch (const ToolError &e) {
        out.flush();
        return ReportError(err, e.code, e.message);
    }
}

int RunTool(const std::vector<std::string> &argv, const TalvenApi &api, std::ostream &out, std::ostream &err)
{
    Args args;
    try {
        args = ParseArgs(argv);
    } catch (const ToolError &e) {
        return ReportError(err, e.code, e.message);
    }
    return RunParsed(args, api, out, err);
}

} // namespace tool
