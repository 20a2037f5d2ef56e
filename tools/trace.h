// SPDX-License-Identifier: BSD-3-Clause
// --trace: every card operation the program makes, on standard error, with
// the time it took: the APDU sent and the response with its status word's
// meaning. --trace=scsi adds each vendor SCSI command under it where the
// library lets the program see them (the native build), and otherwise the
// time of each library call. Only the card exports are traced: the crypto
// commands' keys never pass through here, and the PINs of VERIFY and its
// kin show as "**" unless --show-secrets.
#ifndef TALVEN_TOOLS_TRACE_H
#define TALVEN_TOOLS_TRACE_H

#include <ostream>

#include "tools/args.h"
#include "tools/talven_api.h"

namespace tool {

enum class TraceLevel { Off, Apdu, Scsi };

// --trace (apdu) or --trace=scsi; throws ToolError (kExitUsage) otherwise.
TraceLevel ParseTraceLevel(const Args &args);

// While it lives, Api() is `real` with its card entries traced to `err`.
// One at a time: the entries are plain functions, as the table holds.
class ScopedTrace {
public:
    // showSecrets: PINs in VERIFY and its kin shown (see apdu_secrets.h).
    ScopedTrace(const TalvenApi &real, TraceLevel level, std::ostream &err, bool showSecrets = false);
    ~ScopedTrace();
    ScopedTrace(const ScopedTrace &) = delete;
    ScopedTrace &operator=(const ScopedTrace &) = delete;

    const TalvenApi &Api() const { return traced_; }

private:
    TalvenApi traced_;
    bool watching_ = false;
};

}  // namespace tool

#endif
