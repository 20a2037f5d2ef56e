// The process-wide table of reader slots and the selection of readers among
// the devices the transport reaches.
#ifndef TALVEN_READER_READER_SLOTS_H
#define TALVEN_READER_READER_SLOTS_H

#include <stdint.h>

#include "platform/win32.h"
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
extern const char kShareMutexPrefix[72];
extern const char kPrivateMutexPrefix[73];

struct ReaderSlot {
    DeviceRecord *Record;   // owned until CT_close
    HANDLE ShareMarker;     // handle of the share mutex, or null
    HANDLE PrivateMarker;   // handle of the private mutex, or null
};

extern ReaderSlot g_ReaderSlots[kReaderSlotCount];

// The slot for a number, or null when the number names none.
ReaderSlot *SlotAt(int slot);

int OD_GetReaderId(DeviceRecord *record, uint8_t *buffer, int length);
void SelectReaders(DeviceRecord **selection, int capacity, int *found);
void FreeDeviceList(DeviceRecord **list, int n);

#endif
