// SPDX-License-Identifier: BSD-3-Clause
// A process that never chose a drive provider gets the system's drives.
#include "platform/linux/sg_drives.h"
#include "platform/posix/drives.h"

namespace platform::detail {

DriveProvider *DefaultDriveProvider()
{
    static linux_sg::SgDriveProvider provider;
    return &provider;
}

}  // namespace platform::detail
