// SPDX-License-Identifier: BSD-3-Clause
#include "pcsc/system_drives.h"

#include <memory>

#include "platform/posix/control.h"
#if defined(__linux__)
#  include "platform/linux/sg_drives.h"
#endif

namespace pcsc {

#if defined(__linux__)

namespace {
// Made and dropped under the machine's lock (machine.cpp).
std::unique_ptr<platform::linux_sg::SgDriveProvider> g_drives;
} // namespace

bool InstallSystemDrives()
{
    if (!g_drives)
        g_drives = std::make_unique<platform::linux_sg::SgDriveProvider>();
    platform::SetDriveProvider(g_drives.get());
    return true;
}

void RemoveSystemDrives()
{
    platform::SetDriveProvider(nullptr);
    g_drives.reset();
}

bool SystemDrivePlace(int drive, UsbPlace *place)
{
    if (!g_drives || drive < 0)
        return false;
    const auto drives = g_drives->Drives();
    if (static_cast<size_t>(drive) >= drives.size())
        return false;
    return FindUsbPlace(platform::linux_sg::DefaultSgOptions().sysfsRoot, drives[static_cast<size_t>(drive)].name,
                        place);
}

#else

bool InstallSystemDrives() { return false; }
void RemoveSystemDrives() {}
bool SystemDrivePlace(int, UsbPlace *) { return false; }

#endif

} // namespace pcsc
