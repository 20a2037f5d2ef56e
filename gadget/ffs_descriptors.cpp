// SPDX-License-Identifier: BSD-3-Clause
#include "gadget/ffs_descriptors.h"

#include <cstring>

namespace gadget {
namespace {

// <linux/usb/functionfs.h>
constexpr uint32_t kDescriptorsMagicV2 = 3;
constexpr uint32_t kHasFsDesc = 1, kHasHsDesc = 2;
constexpr uint32_t kStringsMagic = 2;

constexpr uint8_t kInterfaceType = 4, kEndpointType = 5;
constexpr uint8_t kBulk = 2;

SpeedDescriptors ForSpeed(uint16_t maxPacket)
{
    SpeedDescriptors d{};
    d.interface = InterfaceDescriptor{sizeof(InterfaceDescriptor), kInterfaceType, 0, 0, 2, 0x08, 0x06, 0x50, 1};
    d.in = EndpointDescriptor{sizeof(EndpointDescriptor), kEndpointType, 0x81, kBulk, maxPacket, 0};
    d.out = EndpointDescriptor{sizeof(EndpointDescriptor), kEndpointType, 0x02, kBulk, maxPacket, 0};
    return d;
}

}  // namespace

FfsDescriptors MakeDescriptors()
{
    FfsDescriptors d{};
    d.magic = kDescriptorsMagicV2;
    d.length = sizeof d;
    d.flags = kHasFsDesc | kHasHsDesc;
    d.fsCount = 3;
    d.hsCount = 3;
    d.fs = ForSpeed(64);
    d.hs = ForSpeed(512);
    return d;
}

FfsStrings MakeStrings()
{
    FfsStrings s{};
    s.magic = kStringsMagic;
    s.length = sizeof s;
    s.strCount = 1;
    s.langCount = 1;
    s.language = 0x0409;  // English (United States)
    static_assert(sizeof "Card reader" == sizeof s.interfaceName, "the name fills its field");
    std::memcpy(s.interfaceName, "Card reader", sizeof s.interfaceName);
    return s;
}

}  // namespace gadget
