// SPDX-License-Identifier: BSD-3-Clause
// What a host that follows the card tunnel's protocol makes of one reset or
// APDU exchange, given what a hostile reader did (its transcript): which
// commands it must have sent, the status word, the length it reports and
// the response bytes it hands on. Tests and fuzzers compare the library's
// results with this.
#ifndef TALVEN_SIM_TUNNEL_EXPECTATION_H
#define TALVEN_SIM_TUNNEL_EXPECTATION_H

#include <string>
#include <vector>

#include "sim/hostile_reader.h"

namespace sim {

struct ExpectedAnswer {
    std::string problem;  // empty: the host sent exactly the commands the protocol asks for
    int statusWord = 0;
    int length = 0;       // the length out-parameter (one byte for a reset)
    bool copied = false;  // response bytes and a terminating zero were written
    Bytes response;       // length bytes, when copied
    bool paused = false;  // the send failed: the host paused before reading the status
};

// transcript: the reader's commands for one operation, from the first
// (TUNNEL_RESET, or TUNNEL_SEND announcing apduLength) on.
ExpectedAnswer ExpectReset(const std::vector<HostileCommand> &transcript);
ExpectedAnswer ExpectExchange(const std::vector<HostileCommand> &transcript, int apduLength);

// The caller's buffer after the answer e, when it had room for `room` bytes
// (the terminating zero included): the response, cut to room - 1 bytes, and
// a zero over what the buffer held before. Nothing when room is 0.
void PlaceResponse(const ExpectedAnswer &e, size_t room, Bytes *buffer);

}  // namespace sim

#endif
