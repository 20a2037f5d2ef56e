// SPDX-License-Identifier: BSD-3-Clause
// Meanings of the status words a card answers with (ISO/IEC 7816-4), and of
// the library's own 0xFFFF.
#ifndef TALVEN_TOOLS_STATUS_WORDS_H
#define TALVEN_TOOLS_STATUS_WORDS_H

#include <string>

#include "api/status_words.h"

namespace tool {

using ::kSwSuccess;
using ::kSwTunnelFailure;

// A short meaning, e.g. "file not found" for 0x6A82; "" when unknown.
std::string SwMeaning(int sw);

// Whether the command did what it was asked: 90 00, or 61 xx (done, more
// response bytes waiting).
bool SwIsSuccess(int sw);

// Whether the card answered with a warning: SW1 62 or 63.
bool SwIsWarning(int sw);

}  // namespace tool

#endif
