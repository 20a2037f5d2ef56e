#include "pcsc/device_name.h"

#include <string.h>

namespace pcsc {
namespace {

constexpr char kPrefix[] = "talven:";
constexpr char kReaderPrefix[] = "USB";
constexpr char kSimulated[] = "sim";
constexpr size_t kMaxNameLength = 64;   // far more than any valid name

DeviceName Unknown() { return DeviceName{DeviceKind::Unknown, 0}; }

// digits: 1..kMaxReaderNumber in decimal, no leading zero, nothing after.
DeviceName Numbered(DeviceKind kind, const char *digits)
{
    if (digits[0] < '1' || digits[0] > '9')
        return Unknown();
    int number = 0;
    for (const char *p = digits; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9' || p - digits >= 2)
            return Unknown();
        number = number * 10 + (*p - '0');
    }
    if (number > kMaxReaderNumber)
        return Unknown();
    return DeviceName{kind, number};
}

} // namespace

DeviceName ParseDeviceName(const char *name)
{
    if (name == nullptr || strnlen(name, kMaxNameLength + 1) > kMaxNameLength)
        return Unknown();
    const size_t prefix = sizeof kPrefix - 1;
    if (strncmp(name, kPrefix, prefix) != 0)
        return Unknown();
    const char *rest = name + prefix;
    const size_t simulated = sizeof kSimulated - 1;
    if (strcmp(rest, kSimulated) == 0)
        return DeviceName{DeviceKind::Simulated, 1};
    if (strncmp(rest, kSimulated, simulated) == 0)
        return Numbered(DeviceKind::Simulated, rest + simulated);
    const size_t readerPrefix = sizeof kReaderPrefix - 1;
    if (strncmp(rest, kReaderPrefix, readerPrefix) != 0)
        return Unknown();
    return Numbered(DeviceKind::Reader, rest + readerPrefix);
}

} // namespace pcsc
