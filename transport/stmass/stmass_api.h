// SPDX-License-Identifier: BSD-3-Clause
// The mass-storage access library "DeviceIF.DLL" as this library calls it:
// the command block handed to STMass_SendCommand and the seven entry points.
// Shared with the test stand-in that plays the library.
#ifndef TALVEN_TRANSPORT_STMASS_STMASS_API_H
#define TALVEN_TRANSPORT_STMASS_STMASS_API_H

#include <stddef.h>
#include <stdint.h>

#include "platform/win32.h"

// One SCSI command. Byte-packed, little-endian; 43 bytes on 32-bit Windows.
// The native build keeps the data address pointer-sized (see below).
#pragma pack(push, 1)
struct STMassCommand {
    uint8_t CdbLength;        // CDB bytes used, at most 16
    uint8_t Cdb[16];          // the CDB, zero after CdbLength bytes
    uint8_t DirectionIn;      // 1: device to host, 0: host to device
    uint8_t *DataPointer;     // the caller's data buffer, or null
    uint32_t DataLength;      // data bytes to move
    uint8_t SenseLength;      // always 16, the size of SenseBuffer
    uint8_t SenseBuffer[16];  // zero when handed over; sense bytes afterwards
};
#pragma pack(pop)

constexpr size_t kSTMassAddressSize = sizeof(void *);
static_assert(offsetof(STMassCommand, CdbLength) == 0, "CdbLength at 0");
static_assert(offsetof(STMassCommand, Cdb) == 1, "Cdb at 1");
static_assert(offsetof(STMassCommand, DirectionIn) == 17, "DirectionIn at 17");
static_assert(offsetof(STMassCommand, DataPointer) == 18, "DataPointer at 18");
static_assert(offsetof(STMassCommand, DataLength) == 18 + kSTMassAddressSize, "DataLength after DataPointer");
static_assert(offsetof(STMassCommand, SenseLength) == 22 + kSTMassAddressSize, "SenseLength");
static_assert(offsetof(STMassCommand, SenseBuffer) == 23 + kSTMassAddressSize, "SenseBuffer");
static_assert(sizeof(STMassCommand) == 39 + kSTMassAddressSize, "no gaps");
#if defined(_WIN32)
static_assert(sizeof(STMassCommand) == 43, "STMassCommand is 43 bytes");
static_assert(offsetof(STMassCommand, DataLength) == 22, "DataLength at 22");
static_assert(offsetof(STMassCommand, SenseLength) == 26, "SenseLength at 26");
static_assert(offsetof(STMassCommand, SenseBuffer) == 27, "SenseBuffer at 27");
#endif

constexpr uint32_t kSTMassTimeout = 5000;  // the library's time-out value for every command

// What STMass_SendCommand returns: kSTMassDone when the command was carried
// out (its sense may still report CHECK CONDITION); kSTMassDeviceStatus plus
// the status byte when the device ended it with another status than GOOD
// and no sense; any other value when the library could not carry it.
constexpr uint32_t kSTMassDone = 1;
constexpr uint32_t kSTMassDeviceStatus = 0x100;
constexpr uint32_t kSTMassStatusMask = 0xFF;
constexpr uint32_t kSTMassSenseLength = 16;

// Device information items of STMass_GetDeviceInfo.
constexpr uint32_t kInfoDriveLetter = 1000;  // 1 byte: the drive letter
constexpr uint32_t kInfo1002 = 1002;         // 2 bytes
constexpr uint32_t kInfo1003 = 1003;         // 2 bytes

// The entry points: Win32 standard calling convention, 32-bit arguments and
// results (addresses are pointer-sized in the native build).
typedef uint32_t(WINAPI *STMass_Enum_Reenumerate_t)();
typedef uint32_t(WINAPI *STMass_Enum_GetNbDevices_t)();
typedef uint32_t(WINAPI *STMass_Enum_GetDevice_t)(uint32_t index, uint32_t *identifier);
typedef uint32_t(WINAPI *STMass_GetDeviceInfo_t)(uint32_t identifier, uint32_t item, void *buffer, uint32_t length);
typedef uint32_t(WINAPI *STMass_OpenDevice_t)(uint32_t identifier, uint32_t *handle);
typedef uint32_t(WINAPI *STMass_CloseDevice_t)(uint32_t identifier, uint32_t handle);
typedef uint32_t(WINAPI *STMass_SendCommand_t)(uint32_t identifier, uint32_t handle, STMassCommand *command,
                                               uint32_t timeout);

#endif
