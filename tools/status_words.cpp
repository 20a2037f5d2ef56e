// SPDX-License-Identifier: BSD-3-Clause
#include "tools/status_words.h"

namespace tool {
namespace {

struct Exact {
    int sw;
    const char *meaning;
};

// Status words with a fixed meaning.
const Exact kExact[] = {
#define TALVEN_STATUS_WORD_MEANING(name, value, meaning) {value, meaning},
    TALVEN_STATUS_WORDS(TALVEN_STATUS_WORD_MEANING)
#undef TALVEN_STATUS_WORD_MEANING
};

}  // namespace

std::string SwMeaning(int sw)
{
    for (const Exact &e : kExact) {
        if (e.sw == sw && e.meaning != nullptr)
            return e.meaning;
    }
    const int sw1 = sw >> 8 & 0xFF;
    const int sw2 = sw & 0xFF;
    if (sw1 == 0x61)
        return std::to_string(sw2 == 0 ? 256 : sw2) + " more response bytes available";
    if (sw1 == 0x6C)
        return "wrong Le: " + std::to_string(sw2 == 0 ? 256 : sw2) + " bytes available";
    if (sw1 == 0x63 && (sw2 & 0xF0) == 0xC0)
        return "verification failed, " + std::to_string(sw2 & 0x0F) + " tries left";
    if (sw1 == 0x62 || sw1 == 0x63)
        return "warning";
    if (sw1 == 0x64 || sw1 == 0x65 || sw1 == 0x66)
        return "execution error";
    if (sw1 == 0x67)
        return "wrong length";
    if (sw1 == 0x68)
        return "function in CLA not supported";
    if (sw1 == 0x69)
        return "command not allowed";
    if (sw1 == 0x6A)
        return "wrong parameters P1-P2";
    return "";
}

bool SwIsSuccess(int sw) { return sw == kSwSuccess || (sw >> 8) == 0x61; }

bool SwIsWarning(int sw) { return (sw >> 8) == 0x62 || (sw >> 8) == 0x63; }

}  // namespace tool
