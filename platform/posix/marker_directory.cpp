// SPDX-License-Identifier: BSD-3-Clause
#include "platform/posix/marker_directory.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/posix/control.h"

namespace platform::detail {
namespace {

std::string Describe(const struct stat &info)
{
    char text[96];
    std::snprintf(text, sizeof text, "owner uid %u, group gid %u, mode %04o", static_cast<unsigned>(info.st_uid),
                  static_cast<unsigned>(info.st_gid), static_cast<unsigned>(info.st_mode & 07777));
    return text;
}

// The per-user runtime directory when it is what the XDG base directory
// rules make it: absolute, the user's own, closed to others.
std::string UserRuntimeDirectory()
{
    const char *runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || runtime[0] != '/')
        return std::string();
    struct stat info;
    if (lstat(runtime, &info) != 0 || !S_ISDIR(info.st_mode) || !IsPrivateForm(info, true))
        return std::string();
    return runtime;
}

}  // namespace

bool IsSharedForm(const struct stat &info)
{
    return S_ISDIR(info.st_mode) && info.st_uid == 0 && (info.st_mode & S_ISVTX) != 0 &&
        (info.st_mode & S_ISGID) != 0 && (info.st_mode & S_IRWXO) == 0;
}

bool IsPrivateForm(const struct stat &info, bool strict)
{
    const mode_t closed = strict ? (S_IRWXG | S_IRWXO) : (S_IWGRP | S_IWOTH);
    return S_ISDIR(info.st_mode) && info.st_uid == geteuid() && (info.st_mode & closed) == 0;
}

std::string DefaultMarkerDirectory()
{
    if (IsSharedMutexDirectory(kSystemMutexDirectory) && access(kSystemMutexDirectory, W_OK | X_OK) == 0)
        return kSystemMutexDirectory;
    const std::string runtime = UserRuntimeDirectory();
    if (!runtime.empty())
        return runtime + "/talven";
    return "/tmp/talven-mutex-" + std::to_string(geteuid());
}

int OpenMarkerDirectory(const std::string &path, bool create, bool strict, bool *shared, std::string *problem)
{
    if (create && mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        *problem = "cannot make the marker directory " + path + ": " + std::strerror(errno);
        return -1;
    }
    const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        if (error == ELOOP || error == ENOTDIR)
            *problem = "the marker directory " + path + " is a symbolic link or not a directory; refused";
        else
            *problem = "cannot open the marker directory " + path + ": " + std::strerror(error);
        return -1;
    }
    struct stat info;
    if (fstat(fd, &info) != 0) {
        *problem = "cannot examine the marker directory " + path + ": " + std::strerror(errno);
        close(fd);
        return -1;
    }
    *shared = IsSharedForm(info);
    if (*shared || IsPrivateForm(info, strict))
        return fd;
    close(fd);
    *problem = "the marker directory " + path + " (" + Describe(info) + ") is neither this user's own " +
        (strict ? "with no access for others (0700)" : "with no write access for others") +
        " nor root's shared one (sticky, setgid, no access for others); refused";
    return -1;
}

}  // namespace platform::detail
