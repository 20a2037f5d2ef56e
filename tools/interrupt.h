// SPDX-License-Identifier: BSD-3-Clause
// SIGINT and SIGTERM as a request to stop: the first lets the exchange under
// way finish, the command then shows what it did and ends with
// kExitInterrupted, and the simulated cards' state is saved; a second one
// ends the program at once (the signal's default action).
#ifndef TALVEN_TOOLS_INTERRUPT_H
#define TALVEN_TOOLS_INTERRUPT_H

#include <string>

namespace tool {

// Takes SIGINT and SIGTERM from now on (main, once).
void CatchInterrupts();
// Whether a stop was asked for.
bool Interrupted();
// Throws ToolError (kExitInterrupted) "interrupted ..." + what, when a stop
// was asked for: between two exchanges of a command.
void StopIfInterrupted(const std::string &what);

// Tests only: as if a signal had come (true), or none (false).
void SetInterruptedForTest(bool interrupted);

}  // namespace tool

#endif
