// SPDX-License-Identifier: BSD-3-Clause
// What became of one SCSI command, as every back end reports it. The
// categories follow the usual split of SCSI host software: the command ran
// and the device accepted it; the device answered CHECK CONDITION (its sense
// key, ASC and ASCQ kept); the host or its driver failed while carrying it;
// it never left the host; or it did not complete in time.
#ifndef TALVEN_TRANSPORT_COMMAND_RESULT_H
#define TALVEN_TRANSPORT_COMMAND_RESULT_H

#include <stdint.h>

enum class CommandOutcome : uint8_t {
    Done,            // carried out, no sense reported
    CheckCondition,  // the device refused it: see SenseKey, Asc, Ascq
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

struct CommandResult {
    CommandOutcome Outcome;
    NotSentReason Reason;
    uint8_t SenseKey;  // CheckCondition: sense key, ASC, ASCQ; else 0
    uint8_t Asc;
    uint8_t Ascq;
    uint32_t BytesTransferred;  // data bytes moved, as far as the back end can tell (else the requested length)
    uint32_t OsError;           // the system's error code (GetLastError, errno) when it gave one, else 0
};

inline CommandResult CommandDone(uint32_t bytes)
{
    return CommandResult{CommandOutcome::Done, NotSentReason::None, 0, 0, 0, bytes, 0};
}

inline CommandResult CommandNotSent(NotSentReason reason, uint32_t osError = 0)
{
    return CommandResult{CommandOutcome::NotSent, reason, 0, 0, 0, 0, osError};
}

inline CommandResult CommandFailed(CommandOutcome outcome, uint32_t osError = 0)
{
    return CommandResult{outcome, NotSentReason::None, 0, 0, 0, 0, osError};
}

// CHECK CONDITION with a sense code in the form OD_GetSenseCode gives.
inline CommandResult CommandRefused(int senseCode, uint32_t bytes = 0)
{
    return CommandResult{CommandOutcome::CheckCondition,
                         NotSentReason::None,
                         static_cast<uint8_t>(senseCode >> 16),
                         static_cast<uint8_t>(senseCode >> 8),
                         static_cast<uint8_t>(senseCode),
                         bytes,
                         0};
}

// SK * 65536 + ASC * 256 + ASCQ, the form OD_GetSenseCode gives.
inline int SenseCodeOf(const CommandResult &result) { return result.SenseKey << 16 | result.Asc << 8 | result.Ascq; }

#endif
