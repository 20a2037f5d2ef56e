// OS_NT back end: physical drives "\\.\PHYSICALDRIVE0".."9" and
// IOCTL_SCSI_PASS_THROUGH.
#ifndef TALVEN_TRANSPORT_PASSTHROUGH_PASSTHROUGH_H
#define TALVEN_TRANSPORT_PASSTHROUGH_PASSTHROUGH_H

#include <stdint.h>

#include "transport/device_record.h"

DeviceRecord *GetDeviceHandle_NT(char driveNumber);
void DiskInit_NT(DeviceRecord **list, int capacity, int *count);
int OD_DeviceIO_NT(DeviceRecord *record, const uint8_t *cdb, int cdbLength, uint32_t dataLength, uint8_t *data,
                   uint8_t direction, uint32_t *bytesReturned);
void OD_CloseDevice_NT(DeviceRecord *record);

#endif
