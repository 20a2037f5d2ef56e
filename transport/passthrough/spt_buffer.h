// SPDX-License-Identifier: BSD-3-Clause
// The one buffer that is both input and output of IOCTL_SCSI_PASS_THROUGH:
// the 32-bit SCSI_PASS_THROUGH header, a filler, the sense area the system
// writes, and a data area for both directions.
#ifndef TALVEN_TRANSPORT_PASSTHROUGH_SPT_BUFFER_H
#define TALVEN_TRANSPORT_PASSTHROUGH_SPT_BUFFER_H

#include <stddef.h>
#include <stdint.h>

#include "platform/scsi_pass_through.h"

constexpr uint32_t kSptDataCapacity = 135168;
constexpr uint8_t kSptSenseInfoLength = 24;  // asked of the system
constexpr uint8_t kSptSenseAreaLength = 32;
constexpr uint32_t kSptTimeOutSeconds = 10;

#pragma pack(push, 1)
struct SptBuffer {
    ScsiPassThrough32 Header;
    uint8_t Filler[4];
    uint8_t Sense[kSptSenseAreaLength];
    uint8_t Data[kSptDataCapacity];
};
#pragma pack(pop)

static_assert(sizeof(SptBuffer) == 135248, "pass-through request is 135,248 bytes");
static_assert(offsetof(SptBuffer, Filler) == 44, "filler follows the 44-byte header");
static_assert(offsetof(SptBuffer, Sense) == 48, "sense area at 48");
static_assert(offsetof(SptBuffer, Data) == 80, "data area at 80");

// Fills the header of a zeroed buffer for one command (cdbLength <= 16).
void BuildSptHeader(SptBuffer &request, const uint8_t *cdb, uint8_t cdbLength, uint32_t dataLength, uint8_t direction);

#endif
