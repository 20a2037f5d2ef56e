// SPDX-License-Identifier: BSD-3-Clause
#include "reader/tunnel_commands.h"

#include <string.h>

#include "transport/core.h"

namespace {

constexpr size_t kCdbOpcode = 0;
constexpr size_t kCdbSubCommand = 1;
constexpr size_t kCdbApduLength = 2;  // bytes 2..5

}  // namespace

TunnelCdb BuildTunnelCdb(TunnelSubCommand sub, int32_t apduLength)
{
    TunnelCdb cdb = {};
    const uint32_t length = static_cast<uint32_t>(apduLength);
    cdb.Bytes[kCdbOpcode] = CMD_TUNNEL;
    cdb.Bytes[kCdbSubCommand] = sub;
    cdb.Bytes[kCdbApduLength + 0] = static_cast<uint8_t>(length);
    cdb.Bytes[kCdbApduLength + 1] = static_cast<uint8_t>(length >> 8);
    cdb.Bytes[kCdbApduLength + 2] = static_cast<uint8_t>(length >> 16);
    cdb.Bytes[kCdbApduLength + 3] = static_cast<uint8_t>(length >> 24);
    return cdb;
}

bool ParseTunnelStatus(const uint8_t *buffer, size_t received, TunnelStatus *status)
{
    TunnelStatusBlock block;
    memset(&block, 0, sizeof block);
    const size_t n = buffer == nullptr ? 0 : received < sizeof block ? received : sizeof block;
    if (n > 0)
        memcpy(&block, buffer, n);
    status->ResponseLength = block.ResponseLength;
    status->StatusTag = static_cast<uint32_t>(block.StatusTag[0]) | static_cast<uint32_t>(block.StatusTag[1]) << 8 |
        static_cast<uint32_t>(block.StatusTag[2]) << 16 | static_cast<uint32_t>(block.StatusTag[3]) << 24;
    status->SW1 = block.SW1;
    status->SW2 = block.SW2;
    return n == sizeof block;
}

CommandResult SendTunnelCommand(DeviceRecord *record, const TunnelCdb &cdb, uint32_t dataLength, uint8_t *data,
                                uint8_t direction)
{
    return OD_Execute(record, cdb.Bytes, kTunnelCdbLength, dataLength, data, direction);
}
