// SPDX-License-Identifier: BSD-3-Clause
// The historical bytes of an ATR as ISO/IEC 7816-4 reads them: the category
// indicator, then compact-TLV data objects (tag in the high nibble, length
// in the low one) and the status indicator where the category has them.
#ifndef TALVEN_TOOLS_HISTORICAL_BYTES_H
#define TALVEN_TOOLS_HISTORICAL_BYTES_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tool {

struct CompactTlv {
    int tag = 0;
    std::string name;  // "country code", "card service data", ...
    std::vector<uint8_t> value;
    std::string meaning;  // decoded where the standard fixes it, else ""
};

struct HistoricalBytes {
    std::string category;  // what the category indicator says; "" when there are none
    std::vector<CompactTlv> objects;
    std::string fault;  // "" when the objects fill the bytes exactly
};

HistoricalBytes DecodeHistoricalBytes(const uint8_t *bytes, size_t length);

}  // namespace tool

#endif
