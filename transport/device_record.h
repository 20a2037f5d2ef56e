// SPDX-License-Identifier: BSD-3-Clause
// The per-device record that every back end fills and every caller passes
// around. Records live on the heap, zero-filled when made and again before
// their memory is returned; they are released only through OD_CloseDevice.
#ifndef TALVEN_TRANSPORT_DEVICE_RECORD_H
#define TALVEN_TRANSPORT_DEVICE_RECORD_H

#include <stdint.h>

struct DeviceRecord {
    uint32_t BackEndId;  // mass-storage library's device identifier (OS_98), else 0
    uintptr_t Handle;  // drive handle (OS_NT: pointer-sized on x64), library handle (OS_98), Target | HaId << 8 (OS_ME)
    char VID[8 + 1];   // INQUIRY bytes 8..15 as they are, then 0
    char PID[16 + 1];  // INQUIRY bytes 16..31, then 0
    char Revision[4 + 1];  // INQUIRY bytes 32..35, then 0
    uint8_t DriveLetter;   // '0'..'9' (OS_NT), drive letter (OS_98), probe number (OS_ME)
    uint16_t Info1002;     // OS_98 device information items, else 0
    uint16_t Info1003;
    uint8_t SenseData[32];  // fixed-format sense of the most recent command
    void *Request;          // OS_NT: the pass-through request buffer, made at the first command, else null
};

// Transfer directions as the Windows constants SCSI_IOCTL_DATA_IN/OUT.
constexpr uint8_t kDirectionOut = 0;  // host to device
constexpr uint8_t kDirectionIn = 1;   // device to host

// A zero-filled record from the heap, or null.
DeviceRecord *AllocateDeviceRecord();
// Zero-fills the record and returns its memory (accepts null).
void FreeDeviceRecord(DeviceRecord *record);

#endif
