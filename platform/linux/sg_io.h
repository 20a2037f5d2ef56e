// SPDX-License-Identifier: BSD-3-Clause
// One pass-through exchange on a SCSI generic node, submitted exactly once
// through the sg driver's asynchronous interface: the request header is
// written, the completion is waited for with poll and fetched with read.
// A signal interrupts only the wait, which is resumed; the command itself
// is never submitted again (SG_IO would be restarted by the kernel, or by
// a retry on EINTR, and the device would see the command twice).
#ifndef TALVEN_PLATFORM_LINUX_SG_IO_H
#define TALVEN_PLATFORM_LINUX_SG_IO_H

#include <poll.h>
#include <stdint.h>
#include <sys/types.h>

#include "platform/drive_provider.h"

namespace platform::linux_sg {

// Why an open or an exchange failed, in the node's own terms; sg_errors.h
// turns it into what the Windows call reports.
enum class SgFailure : uint8_t {
    None,
    NotSent,         // the request was refused before it reached the device
    TimedOut,        // the command did not complete in time
    DeviceGone,      // the device is no longer connected
    DeviceFailed,    // the device or its driver failed the command
    CompletionLost,  // sent, but its completion never came back
    AccessDenied,    // the system refused the node to this user
    Missing,         // no such node
    Busy,
    BadRequest,  // the request itself is malformed
    OutOfMemory,
    Other,
};

// The failure an errno of open, write or read stands for.
SgFailure FailureOfErrno(int error);

// What the request header reports back, as the exchange needs it. Kept apart
// from the system calls so that the mapping can be tested without a device.
struct SgCompletion {
    uint8_t status;  // SCSI status byte
    uint8_t senseWritten;
    uint16_t hostStatus;    // DID_* of the host adapter
    uint16_t driverStatus;  // DRIVER_* of the mid layer
    int32_t residue;
    uint32_t durationMs;
    uint32_t timeoutMs;
};

// None when the command reached the device and completed (with any SCSI
// status); otherwise why it failed.
SgFailure FailureOfCompletion(const SgCompletion &done);

// The system calls of one exchange; tests put fakes in their place.
struct SgCalls {
    ssize_t (*write)(int fd, const void *buffer, size_t size);
    int (*poll)(struct pollfd *fds, nfds_t count, int timeoutMs);
    ssize_t (*read)(int fd, void *buffer, size_t size);
    uint64_t (*nowMs)();  // a monotonic clock
};
const SgCalls &SystemSgCalls();

// How long past the command's own time-out the wait goes on: the kernel ends
// a timed-out command itself, after its error handling (aborts, resets).
constexpr uint32_t kCompletionGraceMs = 60000;

// Makes an open node fit for ExecuteSg: a completion is fetched only by the
// read that names its request. False when the driver refuses.
bool PrepareSgNode(int fd);

// Carries out the exchange on an open, prepared node (opened O_NONBLOCK).
// None when the command completed; sense bytes, status and the count moved
// are filled as the device gave them. After CompletionLost the node may
// still hold the request: send it nothing more.
SgFailure ExecuteSg(int fd, ScsiExchange &exchange, const SgCalls &calls = SystemSgCalls());

}  // namespace platform::linux_sg

#endif
