// SPDX-License-Identifier: BSD-3-Clause
// For the driver's tests and fuzzers: "real" readers are whatever drives the
// process installed (a simulated World); the system's are never touched.
#include "pcsc/system_drives.h"

namespace pcsc {

bool InstallSystemDrives() { return true; }
void RemoveSystemDrives() {}
bool SystemDrivePlace(int, UsbPlace *) { return false; }

}  // namespace pcsc
