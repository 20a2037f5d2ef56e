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
    {0x9000, "success"},
    {0x6200, "warning: memory unchanged"},
    {0x6281, "warning: part of the returned data may be corrupted"},
    {0x6282, "warning: end of file reached before Le bytes"},
    {0x6283, "warning: selected file deactivated"},
    {0x6284, "warning: file control information not formatted as expected"},
    {0x6300, "warning: memory changed, no information given"},
    {0x6400, "execution error: memory unchanged"},
    {0x6500, "execution error: memory changed"},
    {0x6581, "memory failure"},
    {0x6700, "wrong length"},
    {0x6800, "function in CLA not supported"},
    {0x6881, "logical channel not supported"},
    {0x6882, "secure messaging not supported"},
    {0x6900, "command not allowed"},
    {0x6981, "command incompatible with file structure"},
    {0x6982, "security status not satisfied"},
    {0x6983, "authentication method blocked"},
    {0x6984, "reference data not usable"},
    {0x6985, "conditions of use not satisfied"},
    {0x6986, "command not allowed (no current EF)"},
    {0x6987, "expected secure messaging data objects missing"},
    {0x6988, "incorrect secure messaging data objects"},
    {0x6A80, "incorrect parameters in the data field"},
    {0x6A81, "function not supported"},
    {0x6A82, "file not found"},
    {0x6A83, "record not found"},
    {0x6A84, "not enough memory space in the file"},
    {0x6A85, "Nc inconsistent with TLV structure"},
    {0x6A86, "incorrect parameters P1-P2"},
    {0x6A87, "Nc inconsistent with parameters P1-P2"},
    {0x6A88, "referenced data not found"},
    {0x6A89, "file already exists"},
    {0x6A8A, "DF name already exists"},
    {0x6B00, "wrong parameters P1-P2 (offset outside the EF)"},
    {0x6D00, "instruction code not supported or invalid"},
    {0x6E00, "class not supported"},
    {0x6F00, "no precise diagnosis"},
    {0xFFFF, "reader tunnel or transport failure"},
};

} // namespace

std::string SwMeaning(int sw)
{
    for (const Exact &e : kExact) {
        if (e.sw == sw)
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

} // namespace tool
