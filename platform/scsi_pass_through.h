// SPDX-License-Identifier: BSD-3-Clause
// IOCTL_SCSI_PASS_THROUGH request header in its 32-bit Windows layout,
// written from the published structure. The native build keeps the same
// 44-byte layout so that one request format serves both.
#ifndef TALVEN_PLATFORM_SCSI_PASS_THROUGH_H
#define TALVEN_PLATFORM_SCSI_PASS_THROUGH_H

#include <stddef.h>
#include <stdint.h>

constexpr uint32_t kIoctlScsiPassThrough = 0x4D004;
constexpr uint8_t kScsiIoctlDataOut = 0;
constexpr uint8_t kScsiIoctlDataIn = 1;

#pragma pack(push, 1)
struct ScsiPassThrough32 {
    uint16_t Length;              // sizeof this header, 44
    uint8_t ScsiStatus;
    uint8_t PathId;
    uint8_t TargetId;
    uint8_t Lun;
    uint8_t CdbLength;
    uint8_t SenseInfoLength;
    uint8_t DataIn;
    uint8_t Padding[3];           // natural alignment gap of the Windows layout
    uint32_t DataTransferLength;
    uint32_t TimeOutValue;        // seconds
    uint32_t DataBufferOffset;    // ULONG_PTR on 32-bit Windows
    uint32_t SenseInfoOffset;
    uint8_t Cdb[16];
};
#pragma pack(pop)

static_assert(sizeof(ScsiPassThrough32) == 44, "SCSI_PASS_THROUGH is 44 bytes on 32-bit Windows");
static_assert(offsetof(ScsiPassThrough32, CdbLength) == 6, "CdbLength offset");
static_assert(offsetof(ScsiPassThrough32, DataIn) == 8, "DataIn offset");
static_assert(offsetof(ScsiPassThrough32, DataTransferLength) == 12, "DataTransferLength offset");
static_assert(offsetof(ScsiPassThrough32, TimeOutValue) == 16, "TimeOutValue offset");
static_assert(offsetof(ScsiPassThrough32, DataBufferOffset) == 20, "DataBufferOffset offset");
static_assert(offsetof(ScsiPassThrough32, SenseInfoOffset) == 24, "SenseInfoOffset offset");
static_assert(offsetof(ScsiPassThrough32, Cdb) == 28, "Cdb offset");

#endif
