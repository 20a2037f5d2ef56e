// SPDX-License-Identifier: BSD-3-Clause
// The process-wide table of reader slots. Only reader/ touches it; other
// front ends go through reader/reader_api.h.
#ifndef TALVEN_READER_READER_SLOTS_H
#define TALVEN_READER_READER_SLOTS_H

#include <stdint.h>

#include "platform/win32.h"
#include "reader/reader_api.h"
#include "transport/device_record.h"

constexpr int kReaderSlotCount = 20;
constexpr int kMaxReaderNameLength = 299;

enum : int {
    OPEN_MODE_SHARE = 1,
    OPEN_MODE_PRIVATE = 2,
    OPEN_MODE_NONE = 16,
};

struct ReaderSlot {
    DeviceRecord *Record;  // owned until CT_close
    HANDLE ShareMarker;    // handle of the share mutex, or null
    HANDLE PrivateMarker;  // handle of the private mutex, or null
};

extern ReaderSlot g_ReaderSlots[kReaderSlotCount];

// The slot for a number, or null when the number names none.
ReaderSlot *SlotAt(int slot);

#endif
