// SPDX-License-Identifier: BSD-3-Clause
// The command line: talven [OPTIONS] COMMAND [OPTIONS] [ARGUMENTS]. Options
// may stand before or after the command; "--" ends them.
#ifndef TALVEN_TOOLS_ARGS_H
#define TALVEN_TOOLS_ARGS_H

#include <map>
#include <string>
#include <vector>

namespace tool {

struct Args {
    std::string command;                         // "" when none was given
    std::vector<std::string> positional;         // after the command
    std::map<std::string, std::string> options;  // long name -> value ("" for flags)

    bool Has(const std::string &name) const { return options.count(name) != 0; }
    // The option's value, or fallback when it was not given.
    std::string Value(const std::string &name, const std::string &fallback = "") const;
};

// Splits argv (without the program name). Throws ToolError (kExitUsage) for
// an unknown option, a repeated one, or a missing value.
Args ParseArgs(const std::vector<std::string> &argv);

// Every option the parser knows: the long name, the letter of the short
// form (0: none) and whether a value follows (OptionalValue: only after =).
enum class Takes { Nothing, Value, OptionalValue };
struct OptionDef {
    const char *name;
    char letter;
    Takes takes;
};
const OptionDef *OptionTable(size_t *count);

// Options every command takes.
extern const char *const kCommonOptions[];

// Throws ToolError (kExitUsage) when args hold an option that is neither
// common nor among `allowed` (null-terminated).
void CheckOptions(const Args &args, const char *const *allowed);

}  // namespace tool

#endif
