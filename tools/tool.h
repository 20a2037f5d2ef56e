// SPDX-License-Identifier: BSD-3-Clause
// The program as a function, so that talven, talven.exe and the tests run
// the same code: argv without the program name in, exit code out.
#ifndef TALVEN_TOOLS_TOOL_H
#define TALVEN_TOOLS_TOOL_H

#include <ostream>
#include <string>
#include <vector>

#include "tools/args.h"
#include "tools/talven_api.h"

namespace tool {

extern const char kVersionText[];

// Runs one command line. Errors are one line "talven: ..." on err.
int RunTool(const std::vector<std::string> &argv, const TalvenApi &api, std::ostream &out, std::ostream &err);
// The same on a command line already parsed.
int RunParsed(const Args &args, const TalvenApi &api, std::ostream &out, std::ostream &err);

// Whether the command line only asks for help or the version, which need
// no library.
bool NeedsNoLibrary(const Args &args);

// Prints a ToolError as the program does and gives its code: the line
// "talven: message", or with json {"error":"message","exit":code}.
int ReportError(std::ostream &err, int code, const std::string &message, bool json = false);

// Whether a command line asks for --json (before any "--"), for errors met
// before or without a parsed command line.
bool WantsJson(const std::vector<std::string> &argv);

}  // namespace tool

#endif
