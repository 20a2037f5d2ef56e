// SPDX-License-Identifier: BSD-3-Clause
// A source of physical drives for a pass-through layer that is not the
// Windows kernel's: the POSIX platform and the test harness under Wine.
#ifndef TALVEN_PLATFORM_DRIVE_PROVIDER_H
#define TALVEN_PLATFORM_DRIVE_PROVIDER_H

#include <stdint.h>

#include "platform/win32.h"

namespace platform {

// One SCSI command as a drive provider receives it.
struct ScsiExchange {
    const uint8_t *cdb = nullptr;
    uint8_t cdbLength = 0;
    uint8_t direction = 0;    // 1: device to host, 0: host to device
    uint8_t *data = nullptr;  // dataLength bytes, in or out
    uint32_t dataLength = 0;
    uint8_t *sense = nullptr;  // senseLength bytes of room for sense data
    uint32_t senseLength = 0;
    uint32_t timeoutSeconds = 0;  // the request's time-out
    uint8_t scsiStatus = 0;       // out: SCSI status byte
    uint32_t transferred = 0;     // out: data bytes actually moved
    int32_t senseReturned = -1;   // out: sense bytes written, when the provider can tell
    // out, when Execute fails: why, as a Win32 error code
    // (platform/device_errors.h sorts them): ERROR_ACCESS_DENIED (the
    // system refused), ERROR_DEVICE_NOT_CONNECTED or ERROR_FILE_NOT_FOUND
    // (the device is gone), ERROR_SEM_TIMEOUT (timed out); anything else, or
    // 0 (read as ERROR_IO_DEVICE), is a transport failure.
    uint32_t error = 0;
    const uint8_t *request = nullptr;  // the raw request buffer as the caller passed it
    uint32_t requestSize = 0;          // input size the caller passed to the system
    uint32_t replySize = 0;            // output size the caller passed to the system
};

class DriveProvider {
public:
    virtual ~DriveProvider() = default;
    // Opens drive n; gives an id for this open, or -1 when there is no drive.
    virtual int Open(unsigned drive) = 0;
    // The same, saying why an open failed (a Win32 error code in *error):
    // a drive that is there but cannot be opened is not a missing drive.
    virtual int Open(unsigned drive, uint32_t *error)
    {
        const int id = Open(drive);
        if (id < 0)
            *error = ERROR_FILE_NOT_FOUND;
        return id;
    }
    // Carries out one command; false when the device could not be reached
    // (the device control then fails with exchange.error). Sense and status
    // describe the rest.
    virtual bool Execute(int openId, ScsiExchange &exchange) = 0;
    virtual void Close(int openId) = 0;
    // A value that changes whenever the set of drives that may be readers
    // changes, found without sending anything to a device; false when the
    // provider cannot tell (then only a search shows what is there).
    virtual bool Fingerprint(uint64_t *value)
    {
        (void)value;
        return false;
    }
};

// Carries out one IOCTL_SCSI_PASS_THROUGH request held in buffer (the
// header in the machine's layout, ScsiPassThrough, then the sense and data areas at the offsets it names) as
// the system driver does: checks the header against the buffer sizes, runs
// the command, writes back status and transfer length. False (with *error
// set to a Win32 error code) when the request is malformed or the device
// could not be reached.
bool ExecutePassThrough(DriveProvider &provider, int openId, uint8_t *buffer, uint32_t inSize, uint32_t outSize,
                        uint32_t *returned, uint32_t *error);
// The same for a request in the given layout (ScsiPassThrough32 or
// ScsiPassThrough64 of platform/scsi_pass_through.h), whatever the machine.
template <typename Header>
bool ExecutePassThroughAs(DriveProvider &provider, int openId, uint8_t *buffer, uint32_t inSize, uint32_t outSize,
                          uint32_t *returned, uint32_t *error);

}  // namespace platform

#endif
