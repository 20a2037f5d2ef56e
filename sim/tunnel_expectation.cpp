// SPDX-License-Identifier: BSD-3-Clause
#include "sim/tunnel_expectation.h"

#include <algorithm>

#include "api/status_words.h"

namespace sim {

namespace {

constexpr uint32_t kTagSwValue = 0x55AAAA55;
constexpr uint32_t kTagDataValue = 0xAA55AA55;

Bytes Cdb(uint8_t sub, int32_t apduLength = 0)
{
    const uint32_t n = static_cast<uint32_t>(apduLength);
    return Bytes{0xFE,
                 sub,
                 static_cast<uint8_t>(n),
                 static_cast<uint8_t>(n >> 8),
                 static_cast<uint8_t>(n >> 16),
                 static_cast<uint8_t>(n >> 24),
                 0,
                 0,
                 0,
                 0,
                 0,
                 0};
}

// What the host's buffer holds after a read: the bytes delivered, then the
// zeros it was filled with.
Bytes Padded(const Bytes &delivered, size_t size)
{
    Bytes b(size, 0);
    std::copy(delivered.begin(), delivered.begin() + static_cast<std::ptrdiff_t>(std::min(size, delivered.size())),
              b.begin());
    return b;
}

// From the status read on: `next` is the index of TUNNEL_STATUS.
ExpectedAnswer Collect(const std::vector<HostileCommand> &t, size_t next, ExpectedAnswer e)
{
    auto expectEnd = [&](size_t used, ExpectedAnswer answer) {
        if (t.size() != used)
            answer.problem =
                "the host sent " + std::to_string(t.size()) + " commands, expected " + std::to_string(used);
        return answer;
    };
    if (t.size() <= next || t[next].cdb != Cdb(0x03)) {
        e.problem = "no TUNNEL_STATUS where expected";
        return e;
    }
    if (HostSeesFailure(t[next])) {
        e.statusWord = kSwTunnelFailure;
        return expectEnd(next + 1, e);
    }
    const Bytes block = Padded(t[next].delivered, 7);
    e.length = block[0];
    const uint32_t tag = block[1] | block[2] << 8 | block[3] << 16 | static_cast<uint32_t>(block[4]) << 24;
    if (tag == kTagSwValue) {
        e.statusWord = block[5] << 8 | block[6];
        return expectEnd(next + 1, e);
    }
    if (tag != kTagDataValue) {
        e.statusWord = kSwTunnelFailure;
        return expectEnd(next + 1, e);
    }
    if (e.length == 0) {
        e.statusWord = kSwSuccess;
        return expectEnd(next + 1, e);
    }
    if (t.size() <= next + 1 || t[next + 1].cdb != Cdb(0x04)) {
        e.problem = "no TUNNEL_FETCH after a status that announced data";
        return e;
    }
    if (HostSeesFailure(t[next + 1])) {
        e.statusWord = kSwTunnelFailure;
        return expectEnd(next + 2, e);
    }
    e.statusWord = kSwSuccess;
    e.copied = true;
    e.response = Padded(t[next + 1].delivered, static_cast<size_t>(e.length));
    return expectEnd(next + 2, e);
}

}  // namespace

ExpectedAnswer ExpectReset(const std::vector<HostileCommand> &t)
{
    ExpectedAnswer e;
    if (t.empty() || t[0].cdb != Cdb(0x01)) {
        e.problem = "no TUNNEL_RESET first";
        return e;
    }
    if (HostSeesFailure(t[0])) {
        e.statusWord = kSwTunnelFailure;
        if (t.size() != 1)
            e.problem = "commands after a failed reset";
        return e;
    }
    return Collect(t, 1, e);
}

ExpectedAnswer ExpectExchange(const std::vector<HostileCommand> &t, int apduLength)
{
    ExpectedAnswer e;
    if (t.empty() || t[0].cdb != Cdb(0x02, apduLength)) {
        e.problem = "no TUNNEL_SEND announcing the APDU length first";
        return e;
    }
    e.paused = HostSeesFailure(t[0]);
    return Collect(t, 1, e);
}

void PlaceResponse(const ExpectedAnswer &e, size_t room, Bytes *buffer)
{
    if (!e.copied || room == 0)
        return;
    const size_t n = std::min(e.response.size(), room - 1);
    std::copy(e.response.begin(), e.response.begin() + static_cast<std::ptrdiff_t>(n), buffer->begin());
    (*buffer)[n] = 0;
}

}  // namespace sim
