// SPDX-License-Identifier: BSD-3-Clause
#ifndef TALVEN_PLATFORM_POSIX_DRIVES_H
#define TALVEN_PLATFORM_POSIX_DRIVES_H

#include "platform/drive_provider.h"
#include "platform/win32.h"

namespace platform::detail {

bool IsDrivePath(const char *path);
// The drives of a process that never chose a provider: the SCSI generic
// devices of the USB readers on Linux, none elsewhere (default_drives.cpp).
DriveProvider *DefaultDriveProvider();

HANDLE OpenDrive(const char *path);

// Regular files (files.cpp).
HANDLE OpenFile(const char *path, DWORD access, DWORD disposition);

}  // namespace platform::detail

#endif
