// SPDX-License-Identifier: BSD-3-Clause
// An ATR's decoding as the program shows it: a table of its bytes and what
// each says, or one JSON object.
#ifndef TALVEN_TOOLS_ATR_PRINT_H
#define TALVEN_TOOLS_ATR_PRINT_H

#include <string>

#include "tools/atr_decode.h"

namespace tool {

std::string AtrDecodingText(const AtrDecoding &d);
// The decoding as one JSON object (bytes, convention, protocols,
// historical bytes, TCK, fault).
std::string AtrDecodingJson(const AtrDecoding &d);

}  // namespace tool

#endif
