// SPDX-License-Identifier: BSD-3-Clause
// What became of one SCSI command, as the transport core's classifier
// (transport/classify.h) reports it for every back end. The categories
// follow the usual split of SCSI host software: the command ran and the
// device accepted it; the device answered CHECK CONDITION with sense (its
// sense key, ASC and ASCQ kept); the device ended it with another status
// than GOOD and no sense; the host or its driver failed while carrying it;
// it never left the host; or it did not complete in time.
#ifndef TALVEN_TRANSPORT_COMMAND_RESULT_H
#define TALVEN_TRANSPORT_COMMAND_RESULT_H

#include <stdint.h>

enum class CommandOutcome : uint8_t {
    Done,            // carried out, status GOOD, no sense reported
    CheckCondition,  // the device refused it with sense: see SenseKey, Asc, Ascq
    DeviceStatus,    // the device ended it with ScsiStatus other than GOOD and no sense (BUSY, say)
    TransportError,  // the host, its driver or the support library failed while carrying it
    NotSent,         // never reached the device: see NotSentReason
    TimedOut,        // started but did not complete within the back end's time-out
};

// Why a command never left the host.
enum class NotSentReason : uint8_t {
    None,           // the outcome is not NotSent
    BadRequest,     // no record or CDB, a CDB or data length the back end cannot carry
    NoDevice,       // the device is gone (or was never there)
    NoLibrary,      // the support library is not loaded
    NoResources,    // no memory, no event
    SystemRefused,  // the system refused the request (OsError says why)
};

// SCSI status bytes (SAM-5) the classifier and its tests name.
constexpr uint8_t kScsiStatusGood = 0x00;
constexpr uint8_t kScsiStatusCheckCondition = 0x02;
constexpr uint8_t kScsiStatusBusy = 0x08;
constexpr uint8_t kScsiStatusReservationConflict = 0x18;
constexpr uint8_t kScsiStatusTaskSetFull = 0x28;

struct CommandResult {
    CommandOutcome Outcome;
    NotSentReason Reason;
    uint8_t SenseKey;  // CheckCondition: sense key, ASC, ASCQ; else 0
    uint8_t Asc;
    uint8_t Ascq;
    uint32_t BytesTransferred;  // data bytes moved, as far as the back end can tell (else the requested length)
    uint32_t OsError;           // the system's or library's own error code when it gave one, else 0
    uint8_t ScsiStatus;         // the status byte the device ended the command with, when it did; else 0
};

inline CommandResult CommandDone(uint32_t bytes)
{
    return CommandResult{CommandOutcome::Done, NotSentReason::None, 0, 0, 0, bytes, 0, kScsiStatusGood};
}

inline CommandResult CommandNotSent(NotSentReason reason, uint32_t osError = 0)
{
    return CommandResult{CommandOutcome::NotSent, reason, 0, 0, 0, 0, osError, 0};
}

inline CommandResult CommandFailed(CommandOutcome outcome, uint32_t osError = 0)
{
    return CommandResult{outcome, NotSentReason::None, 0, 0, 0, 0, osError, 0};
}

// SK * 65536 + ASC * 256 + ASCQ, the form OD_GetSenseCode gives.
inline int SenseCodeOf(const CommandResult &result) { return result.SenseKey << 16 | result.Asc << 8 | result.Ascq; }

#endif
