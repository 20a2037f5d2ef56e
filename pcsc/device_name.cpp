// SPDX-License-Identifier: BSD-3-Clause
#include "pcsc/device_name.h"

#include <string.h>

#include "reader/reader_names.h"

namespace pcsc {
namespace {

constexpr char kPrefix[] = "talven:";
constexpr char kSimulated[] = "sim";
constexpr size_t kMaxNameLength = 64;  // far more than any valid name

DeviceName Unknown() { return DeviceName{DeviceKind::Unknown, 0}; }

// "sim" followed by a reader number in the display name's form (2, 19):
// the number, or 0.
int SimulatedNumber(const char *rest)
{
    char display[kMaxNameLength + sizeof kReaderNamePrefix] = {};
    memcpy(display, kReaderNamePrefix, kReaderNamePrefixLength);
    strncpy(display + kReaderNamePrefixLength, rest + sizeof kSimulated - 1, kMaxNameLength);
    return ReaderNumberOfDisplayName(display);
}

}  // namespace

DeviceName ParseDeviceName(const char *name)
{
    if (name == nullptr || strnlen(name, kMaxNameLength + 1) > kMaxNameLength)
        return Unknown();
    const size_t prefix = sizeof kPrefix - 1;
    if (strncmp(name, kPrefix, prefix) != 0)
        return Unknown();
    const char *rest = name + prefix;
    if (strcmp(rest, kSimulated) == 0)
        return DeviceName{DeviceKind::Simulated, 1};
    if (strncmp(rest, kSimulated, sizeof kSimulated - 1) == 0) {
        const int simulated = SimulatedNumber(rest);
        return simulated == 0 ? Unknown() : DeviceName{DeviceKind::Simulated, simulated};
    }
    const int number = ReaderNumberOfDisplayName(rest);
    if (number == 0)
        return Unknown();
    return DeviceName{DeviceKind::Reader, number};
}

}  // namespace pcsc
