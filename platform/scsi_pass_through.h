// SPDX-License-Identifier: BSD-3-Clause
// IOCTL_SCSI_PASS_THROUGH request header, written from the published
// structure, in both Windows layouts: the 32-bit one (x86 processes, and a
// 32-bit process on 64-bit Windows, whose request the system converts) and
// the x64 one, where DataBufferOffset is a ULONG_PTR: 8 bytes on an 8-byte
// boundary, which moves every later field and pads the end. The machine's
// own layout is ScsiPassThrough; the native build keeps the 32-bit layout so
// that one request format serves it and the 32-bit DLL.
#ifndef TALVEN_PLATFORM_SCSI_PASS_THROUGH_H
#define TALVEN_PLATFORM_SCSI_PASS_THROUGH_H

#include <stddef.h>
#include <stdint.h>

constexpr uint32_t kIoctlScsiPassThrough = 0x4D004;
constexpr uint8_t kScsiIoctlDataIn = 1;

#pragma pack(push, 1)
struct ScsiPassThrough32 {
    uint16_t Length;  // sizeof this header, 44
    uint8_t ScsiStatus;
    uint8_t PathId;
    uint8_t TargetId;
    uint8_t Lun;
    uint8_t CdbLength;
    uint8_t SenseInfoLength;
    uint8_t DataIn;
    uint8_t Padding[3];  // natural alignment gap of the Windows layout
    uint32_t DataTransferLength;
    uint32_t TimeOutValue;      // seconds
    uint32_t DataBufferOffset;  // ULONG_PTR on 32-bit Windows
    uint32_t SenseInfoOffset;
    uint8_t Cdb[16];
};

struct ScsiPassThrough64 {
    uint16_t Length;  // sizeof this header, 56
    uint8_t ScsiStatus;
    uint8_t PathId;
    uint8_t TargetId;
    uint8_t Lun;
    uint8_t CdbLength;
    uint8_t SenseInfoLength;
    uint8_t DataIn;
    uint8_t Padding[3];
    uint32_t DataTransferLength;
    uint32_t TimeOutValue;      // seconds
    uint8_t Padding2[4];        // aligns the 8-byte field below
    uint64_t DataBufferOffset;  // ULONG_PTR on x64
    uint32_t SenseInfoOffset;
    uint8_t Cdb[16];
    uint8_t Padding3[4];  // the structure's size is a multiple of 8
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

static_assert(sizeof(ScsiPassThrough64) == 56, "SCSI_PASS_THROUGH is 56 bytes on x64 Windows");
static_assert(offsetof(ScsiPassThrough64, CdbLength) == 6, "CdbLength offset (x64)");
static_assert(offsetof(ScsiPassThrough64, DataIn) == 8, "DataIn offset (x64)");
static_assert(offsetof(ScsiPassThrough64, DataTransferLength) == 12, "DataTransferLength offset (x64)");
static_assert(offsetof(ScsiPassThrough64, TimeOutValue) == 16, "TimeOutValue offset (x64)");
static_assert(offsetof(ScsiPassThrough64, DataBufferOffset) == 24, "DataBufferOffset offset (x64)");
static_assert(offsetof(ScsiPassThrough64, SenseInfoOffset) == 32, "SenseInfoOffset offset (x64)");
static_assert(offsetof(ScsiPassThrough64, Cdb) == 36, "Cdb offset (x64)");

#if defined(_WIN64)
using ScsiPassThrough = ScsiPassThrough64;
#else
using ScsiPassThrough = ScsiPassThrough32;
#endif

#if defined(_WIN32)
// The toolchain's own declarations agree with ours for the machine built
// for. SCSI_PASS_THROUGH_DIRECT (not used: the data is copied through the
// one request buffer) has the same size, its DataBuffer pointer standing
// where DataBufferOffset is.
// (in this order: each needs the one before it)
#  include <windows.h>

#  include <winioctl.h>

#  include <ntddscsi.h>
static_assert(IOCTL_SCSI_PASS_THROUGH == kIoctlScsiPassThrough, "IOCTL code");
static_assert(sizeof(SCSI_PASS_THROUGH) == sizeof(ScsiPassThrough), "SCSI_PASS_THROUGH size");
static_assert(offsetof(SCSI_PASS_THROUGH, DataTransferLength) == offsetof(ScsiPassThrough, DataTransferLength),
              "SCSI_PASS_THROUGH DataTransferLength");
static_assert(offsetof(SCSI_PASS_THROUGH, DataBufferOffset) == offsetof(ScsiPassThrough, DataBufferOffset),
              "SCSI_PASS_THROUGH DataBufferOffset");
static_assert(sizeof(SCSI_PASS_THROUGH::DataBufferOffset) == sizeof(ScsiPassThrough::DataBufferOffset),
              "SCSI_PASS_THROUGH DataBufferOffset width");
static_assert(offsetof(SCSI_PASS_THROUGH, SenseInfoOffset) == offsetof(ScsiPassThrough, SenseInfoOffset),
              "SCSI_PASS_THROUGH SenseInfoOffset");
static_assert(offsetof(SCSI_PASS_THROUGH, Cdb) == offsetof(ScsiPassThrough, Cdb), "SCSI_PASS_THROUGH Cdb");
static_assert(sizeof(SCSI_PASS_THROUGH_DIRECT) == sizeof(ScsiPassThrough), "SCSI_PASS_THROUGH_DIRECT size");
static_assert(offsetof(SCSI_PASS_THROUGH_DIRECT, DataBuffer) == offsetof(ScsiPassThrough, DataBufferOffset),
              "SCSI_PASS_THROUGH_DIRECT DataBuffer");
static_assert(offsetof(SCSI_PASS_THROUGH_DIRECT, SenseInfoOffset) == offsetof(ScsiPassThrough, SenseInfoOffset),
              "SCSI_PASS_THROUGH_DIRECT SenseInfoOffset");
#endif

#endif
