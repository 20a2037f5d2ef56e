#include "tools/tool.h"

#include <exception>

#include "tools/commands.h"
#include "tools/exit_codes.h"
#include "tools/json.h"
#include "tools/progress.h"
#include "tools/trace.h"

namespace tool {

#ifndef TALVEN_TOOL_VERSION
#define TALVEN_TOOL_VERSION "0"
#endif

const char kVersionText[] = "talven " TALVEN_TOOL_VERSION " (TALVEN.dll interface: 26 exports)";

int ReportError(std::ostream &err, int code, const std::string &message, bool json)
{
    if (json)
        err << JsonObject().Add("error", message).Add("exit", static_cast<long>(code)).Text() << "\n";
    else
        err << "talven: " << message << "\n";
    err.flush();
    return code;
}

bool WantsJson(const std::vector<std::string> &argv)
{
    for (const std::string &a : argv) {
        if (a == "--")
            return false;
        if (a == "--json")
            return true;
    }
    return false;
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
        const ScopedTrace trace(api, level, err, args.Has("show-secrets"));
        Context context{trace.Api(), args, out, err, args.Has("json"),
                        level == TraceLevel::Off && IsStandardErrorTerminal(err)};
        const int code = command->run(context);
        out.flush();
        return code;
    } catch (const ToolError &e) {
        out.flush();
        return ReportError(err, e.code, e.message, args.Has("json"));
    } catch (const std::exception &e) {
        // A fault of the program, not of the input: still one line and a code.
        out.flush();
        return ReportError(err, kExitInternal, std::string("internal error: ") + e.what(), args.Has("json"));
    }
}

int RunTool(const std::vector<std::string> &argv, const TalvenApi &api, std::ostream &out, std::ostream &err)
{
    Args args;
    try {
        args = ParseArgs(argv);
    } catch (const ToolError &e) {
        return ReportError(err, e.code, e.message, WantsJson(argv));
    }
    return RunParsed(args, api, out, err);
}

} // namespace tool
