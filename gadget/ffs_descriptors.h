// SPDX-License-Identifier: BSD-3-Clause
// What the reader writes to its FunctionFS control file before the UDC is
// bound: one interface of class 8 (mass storage), subclass 6 (SCSI
// transparent), protocol 0x50 (bulk-only), with a bulk-in and a bulk-out
// endpoint, at full speed and at high speed; and the interface's string.
#ifndef TALVEN_GADGET_FFS_DESCRIPTORS_H
#define TALVEN_GADGET_FFS_DESCRIPTORS_H

#include <cstddef>
#include <cstdint>

namespace gadget {

#pragma pack(push, 1)
// USB 2.0, 9.6.5 and 9.6.6.
struct InterfaceDescriptor {
    uint8_t bLength;
    uint8_t bDescriptorType;
    uint8_t bInterfaceNumber;
    uint8_t bAlternateSetting;
    uint8_t bNumEndpoints;
    uint8_t bInterfaceClass;
    uint8_t bInterfaceSubClass;
    uint8_t bInterfaceProtocol;
    uint8_t iInterface;
};
struct EndpointDescriptor {
    uint8_t bLength;
    uint8_t bDescriptorType;
    uint8_t bEndpointAddress;
    uint8_t bmAttributes;
    uint16_t wMaxPacketSize;
    uint8_t bInterval;
};
struct SpeedDescriptors {
    InterfaceDescriptor interface;
    EndpointDescriptor in;   // FunctionFS names it ep1
    EndpointDescriptor out;  // and this one ep2
};
// The FunctionFS descriptor blob, format 2, full and high speed.
struct FfsDescriptors {
    uint32_t magic;
    uint32_t length;
    uint32_t flags;
    uint32_t fsCount;
    uint32_t hsCount;
    SpeedDescriptors fs;
    SpeedDescriptors hs;
};
// The FunctionFS strings blob: one language, one string.
struct FfsStrings {
    uint32_t magic;
    uint32_t length;
    uint32_t strCount;
    uint32_t langCount;
    uint16_t language;
    char interfaceName[12];  // "Card reader" and its terminator
};
#pragma pack(pop)

static_assert(sizeof(InterfaceDescriptor) == 9, "interface descriptor is 9 bytes");
static_assert(sizeof(EndpointDescriptor) == 7, "endpoint descriptor is 7 bytes");
static_assert(offsetof(EndpointDescriptor, wMaxPacketSize) == 4, "endpoint descriptor layout");
static_assert(sizeof(SpeedDescriptors) == 23, "one speed's descriptors");
static_assert(offsetof(FfsDescriptors, fs) == 20 && sizeof(FfsDescriptors) == 66, "descriptor blob layout");
static_assert(offsetof(FfsStrings, language) == 16 && sizeof(FfsStrings) == 30, "strings blob layout");

FfsDescriptors MakeDescriptors();
FfsStrings MakeStrings();

}  // namespace gadget

#endif
