// SPDX-License-Identifier: BSD-3-Clause
// The device names the driver takes from pcscd's configuration (DEVICENAME
// in reader.conf): "talven:USB1" ... "talven:USB19" name a reader by its
// number, as CT_open does; "talven:sim" (reader 1) and "talven:sim2" ...
// "talven:sim19" are the built-in simulated readers, each holding its own
// demo card, inside pcscd's process.
#ifndef TALVEN_PCSC_DEVICE_NAME_H
#define TALVEN_PCSC_DEVICE_NAME_H

#include <stddef.h>

#include "reader/reader_names.h"

namespace pcsc {

enum class DeviceKind { Reader, Simulated, Unknown };

struct DeviceName {
    DeviceKind Kind;
    int Number;  // 1..19, for either kind: the simulated readers are USB1..USB19 of their machine
};

// Exact forms only: the prefix in lower case, "USB" in upper case, a
// decimal number without leading zeros, nothing after it.
DeviceName ParseDeviceName(const char *name);

}  // namespace pcsc

#endif
