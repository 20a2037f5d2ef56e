// SPDX-License-Identifier: BSD-3-Clause
// A command APDU as the user types it (hex, see ParseHex), checked for the
// lengths the reader's tunnel can carry.
#ifndef TALVEN_TOOLS_APDU_TEXT_H
#define TALVEN_TOOLS_APDU_TEXT_H

#include <string>

#include "tools/hex.h"

namespace tool {

// A command APDU needs its four header bytes; the reader's tunnel carries
// at most one 512-byte block.
constexpr size_t kMinApdu = 4;
constexpr size_t kMaxApdu = 512;

// Throws ToolError (kExitBadHex, kExitBadLength) naming `what`.
Bytes ParseCommandApdu(const std::string &text, const std::string &what);

}  // namespace tool

#endif
