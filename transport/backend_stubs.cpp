// Placeholder back ends for OS_98 and OS_ME: they reach no device.
#include "transport/backend.h"

namespace {
void NoDevices(DeviceRecord **, int, int *) {}
int NoSend(DeviceRecord *, const uint8_t *, int, uint32_t, uint8_t *, uint8_t, uint32_t *) { return 0; }
void Release(DeviceRecord *record) { FreeDeviceRecord(record); }
} // namespace

const BackEnd kSTMassBackEnd = {NoDevices, NoSend, Release};
const BackEnd kAspiBackEnd = {NoDevices, NoSend, Release};
