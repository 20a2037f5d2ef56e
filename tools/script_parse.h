// SPDX-License-Identifier: BSD-3-Clause
// The script file of talven script: one command a line.
//   # a comment; blank lines are skipped
//   reset                                   # expect 3B *
//   00 A4 04 00 07 F0 54 41 4C 56 45 4E     # expect 61xx
//   00 B0 00 00 10                          # expect * 9000
// A line is "reset" or a command APDU in hex; what follows # is a comment,
// and a comment that begins with "expect" holds the line's expected answer
// (see response_pattern.h). The whole text is checked before anything is
// sent. As scriptor (pcsc-tools) writes them: a line "exit" ends the script
// (nothing after it is read), and the comment line "# talven: no-auto" turns
// off GET RESPONSE on 61 xx and the re-send on 6C xx for the whole script,
// for scripts that send their own 00 C0 lines.
#ifndef TALVEN_TOOLS_SCRIPT_PARSE_H
#define TALVEN_TOOLS_SCRIPT_PARSE_H

#include <optional>
#include <string>
#include <vector>

#include "tools/hex.h"
#include "tools/response_pattern.h"

namespace tool {

struct ScriptLine {
    size_t number = 0;   // in the file, from 1
    bool reset = false;  // else apdu
    Bytes apdu;
    std::optional<ResponsePattern> expect;
};

// The most lines a script may hold, and the longest line.
constexpr size_t kMaxScriptLines = 100000;
constexpr size_t kMaxScriptLineLength = 4096;

struct Script {
    std::vector<ScriptLine> lines;
    bool noAuto = false;  // the script asked for no follow-up exchanges
};

// Throws ToolError ("line N: ...") with the code of the fault: bad hex
// (also for a word that is not reset or exit), bad length, or usage for an
// expectation without a command or a script without one.
Script ParseScriptFile(const std::string &text);
// The lines alone.
std::vector<ScriptLine> ParseScript(const std::string &text);

}  // namespace tool

#endif
