// SPDX-License-Identifier: BSD-3-Clause
#include "tools/exit_codes.h"

namespace tool {
namespace {

const ExitCodeText kTable[] = {
    {kExitOk, "success"},
    {kExitCardStatus, "the card answered with an error status word"},
    {kExitUsage, "usage: unknown command or option, missing or extra argument, bad number"},
    {kExitBadHex, "bad hex text: a character that is not a hex digit, or an odd count"},
    {kExitBadLength, "bad length: key, IV, data or APDU of a length the operation cannot take"},
    {kExitUnknownReader, "unknown reader name (readers are USB1 to USB19)"},
    {kExitNoReader, "no reader found under that number"},
    {kExitReaderBusy, "reader open in another process in a conflicting mode"},
    {kExitTransport, "reader or card tunnel failure (status FF FF)"},
    {kExitFile, "a file (-f, the script, --sim-state, --sim-log) cannot be read or written"},
    {kExitLibrary, "TALVEN.dll cannot be loaded or lacks an export"},
    {kExitExpectation, "a script line did not get the answer it expects"},
    {kExitMalformedAtr, "the ATR to decode is malformed"},
    {kExitShortRead, "the card returned fewer bytes than asked (read shows those that came)"},
    {kExitNoAccess, "a reader's device node is there but this user may not open it"},
    {kExitOutput, "standard output or standard error could not be written (full disk, closed pipe)"},
    {kExitLimit, "a limit passed: a script over 16 MiB, over 100000 commands, or a line over 4096 characters"},
    {kExitMarker, "the open-mode markers cannot be used (their directory refused, its guard held, no room)"},
    {kExitInternal, "internal error of the program"},
    {kExitInterrupted, "interrupted (SIGINT, SIGTERM): the exchange under way finished, what was done is shown"},
};

}  // namespace

const ExitCodeText *ExitCodeTable(size_t *count)
{
    *count = sizeof kTable / sizeof kTable[0];
    return kTable;
}

}  // namespace tool
