// SPDX-License-Identifier: BSD-3-Clause
// Reporting and switching the open mode of a slot.
#include "api/talven_export.h"
#include "reader/reader_api.h"
#include "reader/reader_slots.h"
#include "reader/slot_locks.h"
#include "transport/text_builder.h"
#include "transport/trace.h"

static_assert(READER_MODE_SHARE == TALVEN_OPEN_MODE_SHARE && READER_MODE_PRIVATE == TALVEN_OPEN_MODE_PRIVATE &&
                  READER_MODE_NONE == TALVEN_OPEN_MODE_NONE,
              "the inward API's modes are the exports' modes");

namespace {

// The slot's mode; takes the slot's lock.
int ModeOf(int number)
{
    const SlotGuard guard(number);
    const ReaderSlot *slot = SlotAt(number);
    if (slot == nullptr)
        return READER_MODE_NONE;
    if (slot->ShareMarker != nullptr)
        return READER_MODE_SHARE;
    if (slot->PrivateMarker != nullptr)
        return READER_MODE_PRIVATE;
    return READER_MODE_NONE;
}

}  // namespace

int ReaderOpenMode(int slot) { return ModeOf(slot); }

TALVEN_EXPORT int TALVEN_CALL GetUsbOpenMode(int slotNumber) { return ModeOf(slotNumber & 0xFF); }

TALVEN_EXPORT void TALVEN_CALL SetUsbOpenMode(int slotNumber, int /*reserved*/)
{
    TraceMessage("SetUsbOpenMode()____________");
    const int number = slotNumber & 0xFF;
    const SlotGuard guard(number);
    ReaderSlot *slot = SlotAt(number);
    if (slot == nullptr)
        return;
    // The new marker is named from the slot number ("USB10" for slot 10),
    // and created without testing whether others hold markers.
    char name[sizeof kPrivateMutexPrefix + 8];
    if (slot->ShareMarker != nullptr) {
        CloseHandle(slot->ShareMarker);
        slot->ShareMarker = nullptr;
        TextBuilder(name, sizeof name).Append(kPrivateMutexPrefix).Append(kReaderNamePrefix).AppendDecimal(number);
        slot->PrivateMarker = CreateMutexA(nullptr, FALSE, name);
    } else if (slot->PrivateMarker != nullptr) {
        CloseHandle(slot->PrivateMarker);
        slot->PrivateMarker = nullptr;
        TextBuilder(name, sizeof name).Append(kShareMutexPrefix).Append(kReaderNamePrefix).AppendDecimal(number);
        slot->ShareMarker = CreateMutexA(nullptr, FALSE, name);
    }
}
