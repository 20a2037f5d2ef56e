// SPDX-License-Identifier: BSD-3-Clause
// The device names the driver takes from pcscd's configuration (DEVICENAME
// in reader.conf): "talven:USB1" ... "talven:USB19" name a reader by its
// number, as CT_open does; "talven:sim" is the built-in simulated reader
// with the demo card, inside pcscd's process.
#ifndef TALVEN_PCSC_DEVICE_NAME_H
#define TALVEN_PCSC_DEVICE_NAME_H

#include <stddef.h>

#include "reader/reader_names.h"

namespace pcsc {

enum class DeviceKind { Reader, Simulated, Unknown };

struct DeviceName {
    DeviceKind Kind;
    int Number;   // 1..19; the simulated reader is reader 1 of its machine
};

// Exact forms only: the prefix in lower case, "USB" in upper case, a
// decimal number without leading zeros, nothing after it.
DeviceName ParseDeviceName(const char *name);

} // namespace pcsc

#endif
