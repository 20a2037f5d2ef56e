// SPDX-License-Identifier: BSD-3-Clause
// The one place that decides what became of a SCSI command. Every back end
// reports the raw facts its way of carrying the command gives (how far the
// host got, the system's or library's error, the status byte, the sense
// bytes, the bytes moved) and takes the result from here.
#ifndef TALVEN_TRANSPORT_CLASSIFY_H
#define TALVEN_TRANSPORT_CLASSIFY_H

#include <stddef.h>
#include <stdint.h>

#include "transport/command_result.h"

// How far the host, its driver or the support library got with a command.
enum class HostState : uint8_t {
    Completed,  // the device ended the command: Status and Sense say how
    NotSent,    // it never left the host: Reason says why
    NoDevice,   // nothing answered at the device's address (gone, selection time-out)
    TimedOut,   // it started but did not end in time, or was aborted for that
    Failed,     // the host, driver or library failed while carrying it
};

struct CommandFacts {
    HostState Host;
    NotSentReason Reason;  // Host NotSent: why
    uint32_t OsError;      // the system's or library's code for what went wrong, or 0
    uint8_t Status;        // Host Completed: the SCSI status byte
    const uint8_t *Sense;  // the sense bytes the device returned, or null
    size_t SenseLength;    // how many of them are valid
    uint32_t Transferred;  // data bytes moved (the requested length where the back end cannot tell)
};

// Sense key, ASC and ASCQ of sense data in either format (SPC-4 4.5):
// descriptor format (response code 0x72/0x73: key in byte 1, ASC 2, ASCQ 3)
// or fixed format (any other response code: key in the low four bits of
// byte 2, ASC 12, ASCQ 13). Bytes beyond length read as 0.
struct SenseCodes {
    uint8_t Key;
    uint8_t Asc;
    uint8_t Ascq;
};
SenseCodes DecodeSense(const uint8_t *sense, size_t length);

// The command's result. A completed command is Done only with status GOOD
// and no sense code; sense with a code makes it CheckCondition whatever the
// status (also when the host reports a failure but the device's sense came
// through); another status without sense makes it DeviceStatus.
CommandResult ClassifyCommand(const CommandFacts &facts);

#endif
