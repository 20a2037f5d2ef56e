// SPDX-License-Identifier: BSD-3-Clause
// The seam between the transport core and the ways of carrying a SCSI
// command. Each back end is one const BackEnd table in its own folder; the
// list of them is backends.cpp. The core chooses one table at attach, from
// the kind of Windows it runs on, and keeps it for the process.
//
// Adding a back end: its folder with its table, one entry in backends.cpp,
// and its OsKind value in core.h.
#ifndef TALVEN_TRANSPORT_BACKEND_H
#define TALVEN_TRANSPORT_BACKEND_H

#include <stddef.h>
#include <stdint.h>

#include "transport/command_result.h"
#include "transport/device_record.h"

struct BackEnd {
    const char *Name;
    int Kind;  // the OsKind it serves

    // At process attach, once chosen: prepares what the back end needs (its
    // support library). Null when there is nothing to prepare.
    void (*Attach)();
    // At detach, unless the process is exiting: gives that up again.
    void (*Detach)();

    // Sets *count to 0, then makes a record for each device reached, in the
    // back end's probing order, stores it at list[*count] and increments the
    // count; stops when the count equals the capacity. The caller owns the
    // records. May block while devices are opened and asked INQUIRY.
    void (*Enumerate)(DeviceRecord **list, int capacity, int *count);

    // Carries out one command on a non-null record whose SenseData the core
    // has just cleared: cdbLength bytes of cdb, dataLength bytes into
    // (kDirectionIn) or out of (any other value) data, which may be null.
    // Copies the command's sense bytes into SenseData and returns what the
    // classifier (transport/classify.h) makes of the raw facts its way of
    // carrying the command reports. Synchronous: returns when the command
    // has ended.
    CommandResult (*Send)(DeviceRecord *record, const uint8_t *cdb, int cdbLength, uint32_t dataLength, uint8_t *data,
                          uint8_t direction);

    // Accepts null; otherwise gives up the device, zero-fills and frees the record.
    void (*Release)(DeviceRecord *record);
};

// Every back end, the one for the NT family (also the fallback) first.
extern const BackEnd *const kBackEnds[];

// The back end serving `kind`; the first of the list for a kind none serves.
const BackEnd &BackEndFor(int kind);

#endif
