// SPDX-License-Identifier: BSD-3-Clause
#include "transport/device_record.h"

#include <cstdlib>
#include <cstring>

DeviceRecord *AllocateDeviceRecord() { return static_cast<DeviceRecord *>(std::calloc(1, sizeof(DeviceRecord))); }

void FreeDeviceRecord(DeviceRecord *record)
{
    if (record == nullptr)
        return;
    // Volatile stores: the clearing must not be dropped as a dead store.
    volatile uint8_t *bytes = reinterpret_cast<volatile uint8_t *>(record);
    for (size_t i = 0; i < sizeof(DeviceRecord); ++i)
        bytes[i] = 0;
    std::free(record);
}
