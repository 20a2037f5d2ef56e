// SPDX-License-Identifier: BSD-3-Clause
// The one buffer that is both input and output of IOCTL_SCSI_PASS_THROUGH:
// the SCSI_PASS_THROUGH header of the machine's layout, a filler, the sense
// area the system writes, and a data area for both directions. The x64
// header is 12 bytes longer, so every area after it moves by as much.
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
template <typename H>
struct SptBufferOf {
    H Header;
    uint8_t Filler[4];
    uint8_t Sense[kSptSenseAreaLength];
    uint8_t Data[kSptDataCapacity];
};
#pragma pack(pop)

static_assert(sizeof(SptBufferOf<ScsiPassThrough32>) == 135248, "pass-through request is 135,248 bytes");
static_assert(offsetof(SptBufferOf<ScsiPassThrough32>, Filler) == 44, "filler follows the 44-byte header");
static_assert(offsetof(SptBufferOf<ScsiPassThrough32>, Sense) == 48, "sense area at 48");
static_assert(offsetof(SptBufferOf<ScsiPassThrough32>, Data) == 80, "data area at 80");

static_assert(sizeof(SptBufferOf<ScsiPassThrough64>) == 135260, "x64 pass-through request is 135,260 bytes");
static_assert(offsetof(SptBufferOf<ScsiPassThrough64>, Filler) == 56, "filler follows the 56-byte x64 header");
static_assert(offsetof(SptBufferOf<ScsiPassThrough64>, Sense) == 60, "x64 sense area at 60");
static_assert(offsetof(SptBufferOf<ScsiPassThrough64>, Data) == 92, "x64 data area at 92");

using SptBuffer = SptBufferOf<ScsiPassThrough>;

// Fills the header of a zeroed buffer for one command (cdbLength <= 16).
void BuildSptHeader(SptBuffer &request, const uint8_t *cdb, uint8_t cdbLength, uint32_t dataLength, uint8_t direction);

#endif
