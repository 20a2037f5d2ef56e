// SPDX-License-Identifier: BSD-3-Clause
#include "tools/card_status.h"

#include "tools/exit_codes.h"
#include "tools/hex.h"
#include "tools/status_words.h"

namespace tool {

std::string SwDescription(int sw)
{
    const std::string meaning = SwMeaning(sw);
    return SwText(sw) + (meaning.empty() ? "" : " (" + meaning + ")");
}

void RequireSuccess(int sw, const std::string &what)
{
    if (SwIsSuccess(sw))
        return;
    if (sw == kSwTunnelFailure)
        throw ToolError{kExitTransport, what + " failed: the reader did not answer (FF FF)"};
    throw ToolError{kExitCardStatus, what + ": card answered " + SwDescription(sw)};
}

}  // namespace tool
