// SPDX-License-Identifier: BSD-3-Clause
// The drives real readers ("talven:USBn") are reached through. The driver
// links the system's (system_drives.cpp: on Linux the SCSI generic nodes of
// USB readers); its tests and fuzzers link system_drives_none.cpp instead,
// so that no test of the driver can reach a device of the machine it runs
// on: they keep the simulated drives they installed.
#ifndef TALVEN_PCSC_SYSTEM_DRIVES_H
#define TALVEN_PCSC_SYSTEM_DRIVES_H

#include "pcsc/usb_place.h"

namespace pcsc {

// Makes the system's drives the library's; false when this system has none.
bool InstallSystemDrives();
// Leaves the process without drives again.
void RemoveSystemDrives();
// Where the system's drive n (the transport's drive number) sits on the
// USB; false when it is not a system drive or sysfs cannot tell.
bool SystemDrivePlace(int drive, UsbPlace *place);

}  // namespace pcsc

#endif
