// SPDX-License-Identifier: BSD-3-Clause
#include "pcsc/system_drives.h"

#include <string>

#include "reader/reader_system.h"

namespace pcsc {

// Called under the machine's lock (machine.cpp).
bool InstallSystemDrives() { return ReaderUseSystemDrives(); }

void RemoveSystemDrives() { ReaderUseNoDrives(); }

bool SystemDrivePlace(int drive, UsbPlace *place)
{
    const std::string node = ReaderDriveNode(drive);
    const std::string::size_type slash = node.rfind('/');
    if (node.empty() || slash == std::string::npos)
        return false;
    return FindUsbPlace(ReaderSysfsRoot(), node.substr(slash + 1), place);
}

}  // namespace pcsc
