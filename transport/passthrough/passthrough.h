// SPDX-License-Identifier: BSD-3-Clause
// OS_NT back end: physical drives "\\.\PHYSICALDRIVE0".."9" (".."19" in
// native builds) and IOCTL_SCSI_PASS_THROUGH.
#ifndef TALVEN_TRANSPORT_PASSTHROUGH_PASSTHROUGH_H
#define TALVEN_TRANSPORT_PASSTHROUGH_PASSTHROUGH_H

#include <stdint.h>

#include "platform/scsi_pass_through.h"
#include "transport/backend.h"
#include "transport/device_record.h"

extern const BackEnd kPassThroughBackEnd;

// Drive numbers tried, from 0. Windows: 0 to 9. Native builds number their
// own drives (on Linux the USB disks' SCSI generic nodes, the simulator's
// devices) and try 0 to 19, so that all 19 reader slots can be filled; a
// drive past 9 has the character '0' + n in its record, as reader names do.
#ifdef _WIN32
constexpr int kPassThroughDrives = 10;
#else
constexpr int kPassThroughDrives = 20;
#endif

DeviceRecord *GetDeviceHandle_NT(char driveNumber);
void DiskInit_NT(DeviceRecord **list, int capacity, int *count);
CommandResult OD_DeviceIO_NT(DeviceRecord *record, const uint8_t *cdb, int cdbLength, uint32_t dataLength,
                             uint8_t *data, uint8_t direction);
void OD_CloseDevice_NT(DeviceRecord *record);

// What a pass-through call (ok, else the system's error), the request's
// header and sense area after the call, and the bytes moved say of the
// command.
CommandResult PassThroughResult(bool ok, uint32_t error, const ScsiPassThrough &header, const uint8_t *sense,
                                uint32_t transferred);

#endif
