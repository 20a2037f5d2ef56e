// SPDX-License-Identifier: BSD-3-Clause
#include "tools/apdu_secrets.h"

#include "tools/hex.h"

namespace tool {
namespace {

constexpr size_t kHeader = 4;  // CLA INS P1 P2

bool HoldsSecret(uint8_t ins)
{
    return ins == 0x20 || ins == 0x21 || ins == 0x24 || ins == 0x25 || ins == 0x2C || ins == 0x2D;
}

// [first, end) of the data field: after Lc (one byte, or 00 and two bytes
// for an extended length). Empty when the APDU has no data.
void DataField(const uint8_t *apdu, size_t n, size_t *first, size_t *end)
{
    *first = *end = n;
    if (n <= kHeader + 1)
        return;  // header, and Le at most
    size_t at = kHeader + 1, lc = apdu[kHeader];
    if (lc == 0) {
        if (n < kHeader + 3) {
            *first = kHeader;  // malformed: hide everything after the header
            return;
        }
        lc = static_cast<size_t>(apdu[kHeader + 1]) << 8 | apdu[kHeader + 2];
        at = kHeader + 3;
    }
    if (at + lc > n) {
        *first = kHeader;
        return;
    }
    *first = at;
    *end = at + lc;
}

}  // namespace

std::string ApduTraceText(const uint8_t *apdu, size_t n, bool showSecrets)
{
    if (showSecrets || n <= kHeader || !HoldsSecret(apdu[1]))
        return HexSpaced(apdu, n);
    size_t first, end;
    DataField(apdu, n, &first, &end);
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        if (i > 0)
            s += ' ';
        s += i >= first && i < end ? std::string("**") : HexSpaced(apdu + i, 1);
    }
    return s;
}

}  // namespace tool
