// SPDX-License-Identifier: BSD-3-Clause
// The reader's vendor card tunnel (CMD_TUNNEL, opcode 0xFE): its 12-byte
// command blocks, its 7-byte status block, and one vendor command sent
// through the transport with its outcome kept apart from the card's answer.
#ifndef TALVEN_READER_TUNNEL_COMMANDS_H
#define TALVEN_READER_TUNNEL_COMMANDS_H

#include <stddef.h>
#include <stdint.h>

#include "api/status_words.h"
#include "transport/command_result.h"
#include "transport/device_record.h"

constexpr uint8_t CMD_TUNNEL = 0xFE;

enum TunnelSubCommand : uint8_t {
    TUNNEL_RESET = 0x01,   // reset the card; the status block then describes its ATR
    TUNNEL_SEND = 0x02,    // one command APDU in a 512-byte data-out block
    TUNNEL_STATUS = 0x03,  // read the 7-byte status block
    TUNNEL_FETCH = 0x04,   // read the response the status block announced
};

constexpr int kTunnelCdbLength = 12;
constexpr uint32_t kTunnelBlockLength = 512;  // TUNNEL_SEND data-out, TUNNEL_FETCH data-in
constexpr uint32_t kTunnelStatusLength = 7;

enum : uint32_t {
    TUNNEL_TAG_SW = 0x55AAAA55,    // the card answered a bare status word
    TUNNEL_TAG_DATA = 0xAA55AA55,  // the card answered with ResponseLength bytes
};

// One command descriptor block of the tunnel.
struct TunnelCdb {
    uint8_t Bytes[kTunnelCdbLength];
};

// Byte 0 CMD_TUNNEL, byte 1 the sub-command, bytes 2..5 the APDU length
// (32-bit little-endian; TUNNEL_SEND only, 0 for the others), the rest 0.
TunnelCdb BuildTunnelCdb(TunnelSubCommand sub, int32_t apduLength = 0);

#pragma pack(push, 1)
struct TunnelStatusBlock {
    uint8_t ResponseLength;  // bytes waiting for TUNNEL_FETCH
    uint8_t StatusTag[4];    // little-endian TUNNEL_TAG_*
    uint8_t SW1;
    uint8_t SW2;
};
#pragma pack(pop)
static_assert(sizeof(TunnelStatusBlock) == kTunnelStatusLength, "status block is 7 bytes");
static_assert(offsetof(TunnelStatusBlock, ResponseLength) == 0, "length at byte 0");
static_assert(offsetof(TunnelStatusBlock, StatusTag) == 1, "tag at bytes 1..4");
static_assert(offsetof(TunnelStatusBlock, SW1) == 5, "SW1 at byte 5");
static_assert(offsetof(TunnelStatusBlock, SW2) == 6, "SW2 at byte 6");

// The status block's fields, decoded.
struct TunnelStatus {
    uint8_t ResponseLength;
    uint32_t StatusTag;
    uint8_t SW1;
    uint8_t SW2;
};

// Decodes a status block from the `received` bytes at buffer. Bytes the
// reader did not send read as zeros, as in the zero-filled receive buffer
// the tunnel has always used. False when the block came short (it is
// decoded all the same).
bool ParseTunnelStatus(const uint8_t *buffer, size_t received, TunnelStatus *status);

// One vendor command through the transport, with what became of it.
CommandResult SendTunnelCommand(DeviceRecord *record, const TunnelCdb &cdb, uint32_t dataLength, uint8_t *data,
                                uint8_t direction);

#endif
