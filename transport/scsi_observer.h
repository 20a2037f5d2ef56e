// SPDX-License-Identifier: BSD-3-Clause
// A process-wide observer of the SCSI commands the transport carries, for
// native front ends (a trace of the wire, say). Only builds with
// TALVEN_TRACE_CAPTURE have it; the DLL has none. The observer sees the
// command block, direction, lengths, result and duration, never the data:
// APDUs travel as data and may hold PINs or cryptograms.
#ifndef TALVEN_TRANSPORT_SCSI_OBSERVER_H
#define TALVEN_TRANSPORT_SCSI_OBSERVER_H

#include <stdint.h>

#include "transport/command_result.h"

struct ScsiCommandSeen {
    const uint8_t *Cdb;  // CdbLength bytes, valid during the call only
    int CdbLength;
    uint8_t Direction;    // kDirectionIn / kDirectionOut
    uint32_t DataLength;  // bytes asked to move
    uint8_t DriveLetter;  // the record's drive number, letter or probe number
    CommandResult Result;
    uint32_t DurationMicroseconds;
};

#if defined(TALVEN_TRACE_CAPTURE)
// Called on the thread that sent the command, after it ended, for every
// command of every back end. May run on several threads at once.
using ScsiObserver = void (*)(const ScsiCommandSeen &command, void *context);

// One observer at a time; null removes it. Set it while no command runs:
// the function and its context are read as two values.
void SetScsiObserver(ScsiObserver observer, void *context);

// The transport core's side: true while an observer is set, and the call.
bool ScsiObserverSet();
void NotifyScsiObserver(const ScsiCommandSeen &command);
#endif

#endif
