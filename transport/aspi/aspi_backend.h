// SPDX-License-Identifier: BSD-3-Clause
// OS_ME back end: SCSI commands as ASPI for Win32 requests, addressed by host
// adapter and target, completion signalled through a per-command event.
#ifndef TALVEN_TRANSPORT_ASPI_ASPI_BACKEND_H
#define TALVEN_TRANSPORT_ASPI_ASPI_BACKEND_H

#include <stdint.h>

#include "transport/backend.h"
#include "transport/device_record.h"

extern const BackEnd kAspiBackEnd;

constexpr int kAspiProbes = 64;  // probe p: host adapter p / 8, target p % 8, LUN 0

void DiskInit_ME(DeviceRecord **list, int capacity, int *count);
// A new record for the device at probe p if it answers INQUIRY, else null.
DeviceRecord *GetDeviceHandle_ME(int probe);
CommandResult OD_DeviceIO_ME(DeviceRecord *record, const uint8_t *cdb, int cdbLength, uint32_t dataLength,
                             uint8_t *data, uint8_t direction);
void OD_CloseDevice_ME(DeviceRecord *record);

// Submits the request to SendASPI32Command, preparing the ASPI library first
// when it is not loaded. Returns the entry's result, or 0 with *submitted
// false when nothing could be submitted (0 alone cannot tell, as SS_PENDING
// is 0 too).
uint32_t SendASPI_ME(void *srb, bool *submitted);

// How long a pending request is waited for (milliseconds): well above any
// command's own time-out; then, after SC_ABORT_SRB, once more briefly.
struct AspiWaits {
    uint32_t Completion;
    uint32_t AfterAbort;
};
constexpr AspiWaits kAspiDefaultWaits = {30000, 2000};
// For tests, which cannot wait half a minute; returns the previous waits.
AspiWaits SetAspiWaits(AspiWaits waits);

// Requests given up on since the process started: ASPI never completed
// them, so their memory and event stay allocated for good.
unsigned AbandonedAspiRequests();

#endif
