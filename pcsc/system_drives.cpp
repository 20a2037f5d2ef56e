// SPDX-License-Identifier: BSD-3-Clause
#include "pcsc/system_drives.h"

#include "reader/reader_system.h"

namespace pcsc {

// Called under the machine's lock (machine.cpp).
bool InstallSystemDrives() { return ReaderUseSystemDrives(); }

void RemoveSystemDrives() { ReaderUseNoDrives(); }

} // namespace pcsc
