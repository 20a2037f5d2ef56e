// SPDX-License-Identifier: BSD-3-Clause
// The program's commands. Each validates all its input before it opens a
// reader, so bad input never reaches the card, and reports failures by
// throwing ToolError.
#ifndef TALVEN_TOOLS_COMMANDS_H
#define TALVEN_TOOLS_COMMANDS_H

#include <ostream>
#include <string>

#include "tools/args.h"
#include "tools/talven_api.h"

namespace tool {

struct Context {
    const TalvenApi &api;
    const Args &args;
    std::ostream &out;
    std::ostream &err;
    bool json;
    // Standard error is a terminal and carries no trace: long runs may
    // show a progress line there.
    bool progress = false;
};

struct Command {
    const char *name;
    int (*run)(Context &);
    const char *summary;         // one line for the overview
    const char *help;            // the command's --help text
    const char *const *options;  // options beyond the common ones, null-terminated
};

// Every command, in the order of the overview.
const Command *Commands();
size_t CommandCount();
const Command *FindCommand(const std::string &name);

int RunList(Context &c);
int RunAtr(Context &c);
int RunApdu(Context &c);
int RunRead(Context &c);
int RunWrite(Context &c);
int RunDes(Context &c);
int RunTdes(Context &c);
int RunMac(Context &c);
int RunRetailMac(Context &c);
int RunSha1(Context &c);
int RunScript(Context &c);
int RunPing(Context &c);
int RunCompletion(Context &c);
int RunSim(Context &c);  // native build only
int RunMonitor(Context &c);

// Shared by the card commands: the reader (-r, default USB1) and the open
// mode (--mode, default share) of the command line.
struct ReaderChoice {
    std::string name;
    int mode;
};
ReaderChoice ChooseReader(const Args &args);

// The text of talven --help.
std::string OverviewHelp();

}  // namespace tool

#endif
