// SPDX-License-Identifier: BSD-3-Clause
// Where a real reader sits on the USB, as sysfs tells it for the reader's
// SCSI generic node: the USB device's bus and device numbers and a stable
// identity (its serial number when it has one, else its port path).
#ifndef TALVEN_PCSC_USB_PLACE_H
#define TALVEN_PCSC_USB_PLACE_H

#include <stdint.h>

#include <string>

namespace pcsc {

struct UsbPlace {
    unsigned Bus = 0;      // busnum
    unsigned Device = 0;   // devnum
    std::string StableId;  // "serial" of the USB device, or its sysfs name such as "1-1.2"
};

// Reads SYSFS/class/scsi_generic/NODE/device and the directories above it
// up to the USB device (the first that holds busnum and devnum). False when
// sysfs has no such node or no USB device above it.
bool FindUsbPlace(const std::string &sysfsRoot, const std::string &node, UsbPlace *place);

// SCARD_ATTR_CHANNEL_ID of a USB device: 0x0020 (USB) in the upper half,
// bus and device number in the lower (0xDDDDCCCC).
uint32_t UsbChannelId(const UsbPlace &place);

}  // namespace pcsc

#endif
