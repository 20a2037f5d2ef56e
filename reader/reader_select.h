// SPDX-License-Identifier: BSD-3-Clause
// Telling readers apart from other mass-storage devices: the vendor identity
// command, and the selection of readers among the devices the transport
// reaches. No locks here; callers hold every slot lock (CT_open, ReaderList).
#ifndef TALVEN_READER_READER_SELECT_H
#define TALVEN_READER_READER_SELECT_H

#include <stddef.h>
#include <stdint.h>

#include "transport/command_result.h"
#include "transport/device_record.h"

constexpr int kEnumerationCapacity = 60;
constexpr int kSelectionCapacity = 20;

// The 24-byte answer of a reader to the identity command; no terminator.
extern const uint8_t READER_ID_STRING[24];

// The vendor identity command (allocation length: the low 8 bits of length).
CommandResult SendReaderIdCommand(DeviceRecord *record, uint8_t *buffer, int length);
int OD_GetReaderId(DeviceRecord *record, uint8_t *buffer, int length);
// True when the reply starts with the reader id.
bool IsReaderId(const uint8_t *reply, size_t length);

// Enumerates every device, keeps those that answer with the reader id (in
// order, up to capacity) and releases the rest; *found gets the count.
void SelectReaders(DeviceRecord **selection, int capacity, int *found);
void FreeDeviceList(DeviceRecord **list, int n);

#endif
