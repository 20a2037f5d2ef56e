#ifndef TALVEN_PLATFORM_POSIX_DRIVES_H
#define TALVEN_PLATFORM_POSIX_DRIVES_H

#include "platform/win32.h"

namespace platform::detail {

bool IsDrivePath(const char *path);
HANDLE OpenDrive(const char *path);

// Regular files (files.cpp).
HANDLE OpenFile(const char *path, DWORD access, DWORD disposition);

} // namespace platform::detail

#endif
