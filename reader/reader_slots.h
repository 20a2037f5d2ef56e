// SPDX-License-Identifier: BSD-3-Clause
// The process-wide table of reader slots. Only reader/ touches it; other
// front ends go through reader/reader_api.h.
#ifndef TALVEN_READER_READER_SLOTS_H
#define TALVEN_READER_READER_SLOTS_H

#include <stdint.h>

#include "platform/win32.h"
#include "reader/reader_api.h"
#include "reader/reader_names.h"
#include "transport/device_record.h"

// Slot 0 names no reader.
constexpr int kReaderSlotCount = kReaderMaxNumber + 1;

struct ReaderSlot {
    DeviceRecord *Record;  // owned until CT_close
    HANDLE ShareMarker;    // handle of the share mutex, or null
    HANDLE PrivateMarker;  // handle of the private mutex, or null
};

extern ReaderSlot g_ReaderSlots[kReaderSlotCount];

// The slot for a number, or null when the number names none.
ReaderSlot *SlotAt(int slot);

#endif
