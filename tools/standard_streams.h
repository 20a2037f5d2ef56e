// SPDX-License-Identifier: BSD-3-Clause
// The one place where the program makes sure that what it wrote to standard
// output and standard error reached them: at exit, both are flushed and
// standard output is closed, and any failure (a full disk, /dev/full, a
// closed descriptor) turns a success into kExitOutput with a message, so
// that `talven ... > FILE` never succeeds with FILE short.
#ifndef TALVEN_TOOLS_STANDARD_STREAMS_H
#define TALVEN_TOOLS_STANDARD_STREAMS_H

#include <ostream>

namespace tool {

// Flushes out (standard output, or a test's stream) where the program
// wants its lines out before what follows on standard error; the reason of
// a first failure is kept for the report at exit.
void FlushOutput(std::ostream &out);

// Call once, as the last thing before returning the exit code from main.
// Gives code, or kExitOutput when code was 0 and a write failed; a failure
// is reported on standard error (a JSON object with json) when that still
// works.
int CloseStandardStreams(int code, bool json);

}  // namespace tool

#endif
