// SPDX-License-Identifier: BSD-3-Clause
// The answer to reset as ISO/IEC 7816-3 lays it out: TS, T0, the interface
// bytes TAi TBi TCi TDi group by group, the historical bytes and TCK. A
// malformed ATR is decoded as far as it goes and the fault named. The
// decoder reads bytes from outside (a card), so it trusts no count in them.
#ifndef TALVEN_TOOLS_ATR_DECODE_H
#define TALVEN_TOOLS_ATR_DECODE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/historical_bytes.h"

namespace tool {

// One byte of the ATR with its name ("TS", "T0", "TA1", ..., "TCK") and
// what it says.
struct AtrByte {
    std::string name;
    uint8_t value = 0;
    std::string meaning;
};

enum class TckState { Absent, Correct, Wrong, Missing };

struct AtrDecoding {
    std::vector<AtrByte> bytes;       // in the order they came
    bool inverse = false;             // TS 3F
    std::vector<int> protocols;       // offered, in order; T=15 is not one
    std::vector<uint8_t> historical;  // as many as arrived
    HistoricalBytes historicalDecoding;
    TckState tck = TckState::Absent;
    std::string fault;  // "" for a well-formed ATR
};

// The longest ATR the standard allows: TS and 32 bytes.
constexpr size_t kMaxAtrLength = 33;

AtrDecoding DecodeAtr(const uint8_t *atr, size_t length);

// "T=0 (character protocol)" and the like.
std::string ProtocolName(int t);

}  // namespace tool

#endif
