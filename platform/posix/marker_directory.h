// SPDX-License-Identifier: BSD-3-Clause
// Where the lock files behind named mutexes live, and the checks that keep
// other users from blocking, redirecting or replacing them. A directory is
// used in one of two forms only:
//   shared:  root's, sticky and setgid, no access for others (the system's
//            /run/talven, root:plugdev 3770): every process of root and of
//            the group's members sees every other's markers;
//   private: the user's own, no access for group and others (0700); a
//            directory the process was given may also let others read it,
//            as long as none but the owner may write to it.
// It is opened without following a link, checked on the descriptor, and the
// lock files are reached through that descriptor alone.
#ifndef TALVEN_PLATFORM_POSIX_MARKER_DIRECTORY_H
#define TALVEN_PLATFORM_POSIX_MARKER_DIRECTORY_H

#include <sys/stat.h>

#include <string>

namespace platform::detail {

// Whether an fstat of a directory shows one of the two forms for this
// process's effective user.
bool IsSharedForm(const struct stat &info);
bool IsPrivateForm(const struct stat &info, bool strict);

// The directory a process that chose none uses: the system's shared one when
// it is there in the shared form and this user may use it; otherwise the
// user's fallback, $XDG_RUNTIME_DIR/talven when that runtime directory is
// the user's own (0700), else /tmp/talven-mutex-UID.
std::string DefaultMarkerDirectory();

// Opens the directory (a private one is made when missing and allowed):
// a descriptor, or -1 with *problem saying why, naming the directory.
// strict: the private form must be closed to others (the default
// directories); *shared tells which form it was.
int OpenMarkerDirectory(const std::string &path, bool create, bool strict, bool *shared, std::string *problem);

}  // namespace platform::detail

#endif
