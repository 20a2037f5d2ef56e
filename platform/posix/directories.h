// SPDX-License-Identifier: BSD-3-Clause
// The directories the POSIX layer reports, and the search order over them.
#ifndef TALVEN_PLATFORM_POSIX_DIRECTORIES_H
#define TALVEN_PLATFORM_POSIX_DIRECTORIES_H

#include <string>

#include "platform/posix/control.h"

namespace platform::detail {

// The directory's text, or false when its query fails.
bool DirectoryText(Directory which, std::string &text);

// A Win32 path in the host's form: backslashes become slashes.
std::string NativePath(const char *path);

// The first file of that name (compared without regard to case, as Windows
// does) in the search order: application, system, Windows, current
// directory. The result joins the directory and the name as it is on disk.
bool FindInSearchOrder(const std::string &fileName, std::string &found);

// Whether the file is the image of a loaded module. Windows refuses to write
// such a file; overwriting a mapped image here would break the module.
bool IsLoadedModuleFile(const std::string &nativePath);

}  // namespace platform::detail

#endif
