// SPDX-License-Identifier: BSD-3-Clause
// OS_98 back end: SCSI commands through the seven STMass entry points of the
// mass-storage access library (loaded by the support-library deployment).
#ifndef TALVEN_TRANSPORT_STMASS_STMASS_BACKEND_H
#define TALVEN_TRANSPORT_STMASS_STMASS_BACKEND_H

#include <stdint.h>

#include "transport/backend.h"
#include "transport/device_record.h"

extern const BackEnd kSTMassBackEnd;

void DiskInit_98(DeviceRecord **list, int capacity, int *count);
CommandResult OD_DeviceIO_98(DeviceRecord *record, const uint8_t *cdb, int cdbLength, uint32_t dataLength,
                             uint8_t *data, uint8_t direction);
void OD_CloseDevice_98(DeviceRecord *record);

#endif
