// SPDX-License-Identifier: BSD-3-Clause
// How the card commands end on a status word.
#ifndef TALVEN_TOOLS_CARD_STATUS_H
#define TALVEN_TOOLS_CARD_STATUS_H

#include <string>

namespace tool {

// "90 00 (success)".
std::string SwDescription(int sw);
// Throws ToolError for a status word that is not a success: kExitTransport
// for FF FF, kExitCardStatus otherwise; `what` names the operation.
void RequireSuccess(int sw, const std::string &what);

}  // namespace tool

#endif
