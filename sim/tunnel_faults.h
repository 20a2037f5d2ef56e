// SPDX-License-Identifier: BSD-3-Clause
// The reader's side of the vendor card tunnel (opcode 0xFE): what its status
// block looks like, and the faults tests script into it.
#ifndef TALVEN_SIM_TUNNEL_FAULTS_H
#define TALVEN_SIM_TUNNEL_FAULTS_H

#include <cstdint>
#include <functional>
#include <optional>

#include "sim/card.h"
#include "sim/scsi_device.h"

namespace sim {

// Sub-commands in byte 1 of the 12-byte command block.
enum : uint8_t {
    kTunnelOpcode = 0xFE,
    kTunnelReset = 0x01,
    kTunnelSend = 0x02,
    kTunnelStatus = 0x03,
    kTunnelFetch = 0x04,
};

// Status block: byte 0 response length, bytes 1..4 tag (little-endian),
// bytes 5 and 6 SW1 SW2.
constexpr uint32_t kTagSw = 0x55AAAA55;
constexpr uint32_t kTagData = 0xAA55AA55;
Bytes StatusBlock(uint8_t responseLength, uint32_t tag, uint16_t sw);
Bytes SwStatusBlock(uint16_t sw, uint8_t responseLength = 0);
Bytes DataStatusBlock(uint8_t responseLength);

// How one sub-command fails.
enum class TunnelFault {
    None,
    Refused,  // CHECK CONDITION: the reader rejects it, its state unchanged
    Lost,     // the transport could not deliver it
};

struct TunnelFaults {
    TunnelFault reset = TunnelFault::None;
    TunnelFault send = TunnelFault::None;
    TunnelFault status = TunnelFault::None;
    TunnelFault fetch = TunnelFault::None;
    // When set, TUNNEL_STATUS delivers these bytes (as many as the command
    // asks for) in place of the real status block: unknown tags, short or
    // lying blocks.
    std::function<Bytes()> statusBlock;
    // When set, TUNNEL_FETCH delivers these bytes in place of the pending
    // response: fewer or more than the status block announced.
    std::function<Bytes()> fetchData;
    // When set, TUNNEL_FETCH still delivers its bytes but ends with this
    // status and sense (BUSY, CHECK CONDITION without sense, sense in
    // descriptor format, ...): data the host must not take as the card's.
    std::optional<Outcome> fetchEnd;
};

// A source that gives the same bytes every time.
std::function<Bytes()> Always(Bytes bytes);
// Status blocks drawn from a seeded generator: both tags, unknown tags,
// every length, and now and then a block shorter than 7 bytes.
std::function<Bytes()> RandomStatusBlocks(uint32_t seed);

}  // namespace sim

#endif
