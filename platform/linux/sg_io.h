// SPDX-License-Identifier: BSD-3-Clause
// One pass-through exchange carried by the SG_IO ioctl of a SCSI generic
// node, and the Win32 error a failure becomes.
#ifndef TALVEN_PLATFORM_LINUX_SG_IO_H
#define TALVEN_PLATFORM_LINUX_SG_IO_H

#include <stdint.h>

#include "platform/drive_provider.h"

namespace platform::linux_sg {

// Win32 error codes the provider reports (beside those the platform has).
constexpr uint32_t kErrorSemTimeout = 121;           // the command did not complete in time
constexpr uint32_t kErrorIoDevice = 1117;            // the device or its driver failed the command
constexpr uint32_t kErrorDeviceNotConnected = 1167;  // the device is gone
constexpr uint32_t kErrorGenFailure = 31;

// The failure the Windows call reports for an errno of open or SG_IO.
uint32_t Win32ErrorFromErrno(int error);

// What the SG_IO header reports back, as the exchange needs it. Kept apart
// from the ioctl so that the mapping can be tested without a device.
struct SgCompletion {
    uint8_t status;  // SCSI status byte
    uint8_t senseWritten;
    uint16_t hostStatus;    // DID_* of the host adapter
    uint16_t driverStatus;  // DRIVER_* of the mid layer
    int32_t residue;
    uint32_t durationMs;
    uint32_t timeoutMs;
};

// 0 when the command reached the device and completed (with any SCSI
// status); otherwise the Win32 error of the failure.
uint32_t ErrorOfCompletion(const SgCompletion &done);

// Carries out the exchange on an open node; false (exchange.error set)
// when it failed. Sense bytes and status are filled as the device gave them.
bool ExecuteSgIo(int fd, ScsiExchange &exchange);

}  // namespace platform::linux_sg

#endif
