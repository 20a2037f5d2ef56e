// SPDX-License-Identifier: BSD-3-Clause
// What the system's error code for a failed device control on a drive says
// of the command, so that nothing above the platform layer needs the
// system's numbers.
#ifndef TALVEN_PLATFORM_DEVICE_ERRORS_H
#define TALVEN_PLATFORM_DEVICE_ERRORS_H

#include <stdint.h>

#include "platform/win32.h"

namespace platform {

enum class DeviceFailure : uint8_t {
    Refused,   // the system refused the request: it never left the host
    NoDevice,  // the drive is gone or its handle no longer names one
    TimedOut,  // the command did not complete in time
    Failed,    // the device or its driver failed the command
};

// The kind of failure for a GetLastError value after DeviceIoControl failed.
inline DeviceFailure DeviceFailureOf(uint32_t error)
{
    switch (error) {
    case ERROR_ACCESS_DENIED:
    case ERROR_INVALID_PARAMETER: return DeviceFailure::Refused;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_INVALID_HANDLE:
    case ERROR_DEVICE_NOT_CONNECTED: return DeviceFailure::NoDevice;
    case ERROR_SEM_TIMEOUT: return DeviceFailure::TimedOut;
    default: return DeviceFailure::Failed;
    }
}

}  // namespace platform

#endif
