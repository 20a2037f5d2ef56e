// The process-wide table of reader slots and the selection of readers among
// the devices the transport reaches.
#ifndef TALVEN_READER_READER_SLOTS_H
#define TALVEN_READER_READER_SLOTS_H

#include <stddef.h>
#include <stdint.h>

#include "platform/win32.h"
#include "reader/reader_api.h"
#include "transport/command_result.h"
#include "transport/device_record.h"

constexpr int kReaderSlotCount = 20;
constexpr int kEnumerationCapacity = 60;
constexpr int kSelectionCapacity = 20;
constexpr int kMaxReaderNameLength = 299;

enum : int {
    OPEN_MODE_SHARE = 1,
    OPEN_MODE_PRIVATE = 2,
    OPEN_MODE_NONE = 16,
};

// The 24-byte answer of a reader to the identity command; no terminator.
extern const uint8_t READER_ID_STRING[24];

struct ReaderSlot {
    DeviceRecord *Record;  // owned until CT_close
    HANDLE ShareMarker;    // handle of the share mutex, or null
    HANDLE PrivateMarker;  // handle of the private mutex, or null
};

extern ReaderSlot g_ReaderSlots[kReaderSlotCount];

// The slot for a number, or null when the number names none.
ReaderSlot *SlotAt(int slot);

// The vendor identity command (allocation length: the low 8 bits of length).
CommandResult SendReaderIdCommand(DeviceRecord *record, uint8_t *buffer, int length);
int OD_GetReaderId(DeviceRecord *record, uint8_t *buffer, int length);
// True when the reply starts with the reader id.
bool IsReaderId(const uint8_t *reply, size_t length);
void SelectReaders(DeviceRecord **selection, int capacity, int *found);
void FreeDeviceList(DeviceRecord **list, int n);

#endif
