// SPDX-License-Identifier: BSD-3-Clause
// Exit codes of the talven program. The table below is what --help prints
// and what the documentation lists.
#ifndef TALVEN_TOOLS_EXIT_CODES_H
#define TALVEN_TOOLS_EXIT_CODES_H

#include <cstddef>
#include <string>

namespace tool {

enum ExitCode : int {
    kExitOk = 0,
    kExitCardStatus = 1,     // the card answered with an error status word
    kExitUsage = 2,          // unknown command or option, missing or extra argument, bad number
    kExitBadHex = 3,         // odd number of hex digits or a character that is not one
    kExitBadLength = 4,      // key, IV, data or APDU of a length the operation cannot take
    kExitUnknownReader = 5,  // reader name other than USB1 to USB19
    kExitNoReader = 6,       // no reader attached under that number
    kExitReaderBusy = 7,     // reader held by another process in a conflicting mode
    kExitTransport = 8,      // the reader's card tunnel failed (status FFFF)
    kExitFile = 9,           // a file (-f, the script, a state or log file) could not be read or written
    kExitLibrary = 10,       // TALVEN.dll could not be loaded or lacks an export
    kExitExpectation = 11,   // a script line did not get the answer it expects
    kExitMalformedAtr = 12,  // the ATR given to decode is malformed
    kExitShortRead = 13,     // the card returned fewer bytes than asked (those that came are shown)
    kExitNoAccess = 14,      // a reader's device node is there but may not be opened (native, Linux)
    kExitOutput = 15,        // standard output or standard error could not be written
    kExitLimit = 16,         // the input passes a limit of the program (script size, lines, line length)
    kExitMarker = 17,        // the open-mode markers cannot be used (their directory refused, held, full)
    kExitInternal = 70,      // an unexpected fault of the program itself
    kExitInterrupted = 130,  // SIGINT or SIGTERM: the exchange under way finished, what was done is shown
};

// The codes with one line each, in order, for --help and the documentation.
struct ExitCodeText {
    int code;
    const char *text;
};
const ExitCodeText *ExitCodeTable(size_t *count);

// A failure that ends the command: one line on stderr (a JSON object with
// --json) and the exit code.
struct ToolError {
    int code;
    std::string message;
};

}  // namespace tool

#endif
