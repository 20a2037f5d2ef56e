// SPDX-License-Identifier: BSD-3-Clause
#include "tools/tool.h"

#include <exception>

#include "api/talven_exports.h"
#include "tools/commands.h"
#include "tools/exit_codes.h"
#include "tools/interrupt.h"
#include "tools/json.h"
#include "tools/progress.h"
#include "tools/short_answer_warning.h"
#include "tools/standard_streams.h"
#include "tools/trace.h"

namespace tool {

#ifndef TALVEN_TOOL_VERSION
#  define TALVEN_TOOL_VERSION "0"
#endif

const char kVersionText[] = "talven " TALVEN_TOOL_VERSION " (TALVEN.dll interface: 26 exports)";

namespace {

#define TALVEN_EXPORT_NAME(name, arguments) #name,
constexpr const char *kExportNames[] = {TALVEN_EXPORTS(TALVEN_EXPORT_NAME)};
#undef TALVEN_EXPORT_NAME
constexpr long kExportCount = sizeof kExportNames / sizeof kExportNames[0];
static_assert(kExportCount == 26, "kVersionText names the number of exports");

// --help as text, or with --json as {"command": NAME, "help": TEXT}.
std::string HelpText(bool json, const std::string &command, const std::string &text)
{
    if (!json)
        return text;
    return JsonObject().Add("command", command).Add("help", text).Text() + "\n";
}

}  // namespace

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
        const bool json = args.Has("json");
        if (args.command.empty()) {
            if (args.Has("version")) {
                if (json)
                    out << JsonObject()
                               .Add("program", "talven")
                               .Add("version", TALVEN_TOOL_VERSION)
                               .Add("exports", static_cast<long>(kExportCount))
                               .Text()
                        << "\n";
                else
                    out << kVersionText << "\n";
                FlushOutput(out);
                return kExitOk;
            }
            if (args.Has("help")) {
                out << HelpText(json, "", OverviewHelp());
                FlushOutput(out);  // a write that failed keeps its reason
                return kExitOk;
            }
            return ReportError(err, kExitUsage, "no command given (see talven --help)", json);
        }
        const Command *command = FindCommand(args.command);
        if (command == nullptr)
            throw ToolError{kExitUsage, "unknown command '" + args.command + "' (see talven --help)"};
        if (args.Has("help")) {
            out << HelpText(json, command->name, command->help);
            FlushOutput(out);
            return kExitOk;
        }
        CheckOptions(args, command->options);
        const TraceLevel level = ParseTraceLevel(args);
        const ScopedTrace trace(api, level, err, args.Has("show-secrets"));
        const ShortAnswerWarning shortAnswers(api, err, args.Has("json"));
        Context context{
            trace.Api(), args, out, err, args.Has("json"), level == TraceLevel::Off && IsStandardErrorTerminal(err)};
        const int code = command->run(context);
        FlushOutput(out);
        // A stop asked for during the last exchange still ends as one.
        if (code == kExitOk)
            StopIfInterrupted(", after the command had finished");
        return code;
    } catch (const ToolError &e) {
        FlushOutput(out);
        return ReportError(err, e.code, e.message, args.Has("json"));
    } catch (const std::exception &e) {
        // A fault of the program, not of the input: still one line and a code.
        FlushOutput(out);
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

}  // namespace tool
