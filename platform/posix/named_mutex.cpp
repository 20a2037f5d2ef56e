// SPDX-License-Identifier: BSD-3-Clause
// Named mutexes with their Win32 meaning across processes: a name exists
// while any process holds a handle to it, and a process that ends releases
// its handles. Each name is a lock file; every handle holds a shared flock on
// its own open of that file, so the name exists exactly while some shared
// lock is held. A creator tests for other holders with a non-blocking
// exclusive lock, under a directory-wide guard lock so that two creators
// cannot both see the name as new.
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/posix/control.h"
#include "platform/posix/handle_table.h"

namespace {

std::mutex g_dirLock;

// The system's marker directory when the system provides one (the packages'
// tmpfiles rule makes it root-owned and world-writable with the sticky bit,
// as /tmp is), so that the processes of every user, pcscd's among them, see
// each other's markers. Without it markers are per user, as a Windows
// session's names are: a directory another user made would refuse us.
std::string DefaultDirectory()
{
    if (platform::IsSharedMutexDirectory(platform::kSystemMutexDirectory))
        return platform::kSystemMutexDirectory;
    return "/tmp/talven-mutex-" + std::to_string(getuid());
}

std::string g_directory = DefaultDirectory();

class MutexObject final : public platform::detail::Object {
public:
    static constexpr platform::detail::ObjectKind kKind = platform::detail::ObjectKind::Mutex;
    explicit MutexObject(int fd) : fd_(fd) {}
    ~MutexObject() override { close(fd_); }
    MutexObject(const MutexObject &) = delete;
    MutexObject &operator=(const MutexObject &) = delete;
    platform::detail::ObjectKind Kind() const override { return kKind; }

private:
    int fd_;
};

// The caller's name never becomes a path: it is hashed (two 64-bit FNV-1a
// variants) into a fixed-width file name.
std::string LockFileName(const char *name)
{
    uint64_t a = 0xcbf29ce484222325ull;
    uint64_t b = 0x84222325cbf29ce4ull;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(name); *p != 0; ++p) {
        a = (a ^ *p) * 0x100000001b3ull;
        b = (b ^ *p) * 0x100000001b3ull;
        b ^= b >> 29;
    }
    char text[40];
    std::snprintf(text, sizeof text, "m%016llx%016llx", static_cast<unsigned long long>(a),
                  static_cast<unsigned long long>(b));
    return text;
}

std::string LockDirectory()
{
    std::lock_guard<std::mutex> guard(g_dirLock);
    return g_directory;
}

// Opens a lock file, creating it only when it is missing: in a world-writable
// sticky directory the kernel refuses O_CREAT on another user's file
// (fs.protected_regular), and a symbolic link is never followed. A file this
// process made is opened up to every user, whatever the umask, so that other
// users' processes can lock it too; in a per-user directory that gives
// nothing away, as the directory itself is closed.
int OpenLockFile(const std::string &path)
{
    for (int attempt = 0; attempt < 4; ++attempt) {
        const int fd = open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0 || errno != ENOENT)
            return fd;
        const int made = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (made >= 0) {
            fchmod(made, 0666);
            return made;
        }
        if (errno != EEXIST)
            return -1;
    }
    return -1;
}

// The guard is held only for a few system calls; a holder that keeps it
// (another user's process in the shared directory) must not hang us.
bool LockGuard(int fd)
{
    for (int attempt = 0; attempt < 200; ++attempt) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0)
            return true;
        if (errno != EWOULDBLOCK)
            return false;
        usleep(10000);
    }
    return false;
}

class FdCloser {
public:
    explicit FdCloser(int fd) : fd_(fd) {}
    ~FdCloser() { if (fd_ >= 0) close(fd_); }
    FdCloser(const FdCloser &) = delete;
    FdCloser &operator=(const FdCloser &) = delete;
    int Release() { const int fd = fd_; fd_ = -1; return fd; }
    int Get() const { return fd_; }

private:
    int fd_;
};

} // namespace

namespace platform {

const char kSystemMutexDirectory[] = "/run/talven";

bool IsSharedMutexDirectory(const char *path)
{
    struct stat info;
    if (path == nullptr || lstat(path, &info) != 0 || !S_ISDIR(info.st_mode))
        return false;
    return info.st_uid == 0 && (info.st_mode & S_ISVTX) != 0 && (info.st_mode & 0777) == 0777;
}

void SetMutexDirectory(const char *directory)
{
    std::lock_guard<std::mutex> guard(g_dirLock);
    g_directory = directory != nullptr ? directory : DefaultDirectory();
}

const char *MutexDirectory()
{
    static thread_local std::string copy;
    copy = LockDirectory();
    return copy.c_str();
}

} // namespace platform

extern "C" HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES, BOOL, LPCSTR name)
{
    // Only named mutexes are used as markers; ownership is never taken.
    if (name == nullptr || *name == '\0') {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Windows refuses names longer than MAX_PATH and names with a backslash
    // (outside its namespace prefixes, which the library never uses).
    if (std::strlen(name) > MAX_PATH) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return nullptr;
    }
    if (std::strchr(name, '\\') != nullptr) {
        SetLastError(ERROR_BAD_PATHNAME);
        return nullptr;
    }
    const std::string dir = LockDirectory();
    mkdir(dir.c_str(), 0700);

    FdCloser guard(OpenLockFile(dir + "/guard"));
    if (guard.Get() < 0 || !LockGuard(guard.Get())) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    FdCloser fd(OpenLockFile(dir + "/" + LockFileName(name)));
    if (fd.Get() < 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    // Holders keep shared locks; the exclusive test succeeds only when none
    // exists. Creators are serialised by the guard, so the downgrade that
    // follows cannot let another creator slip in.
    const bool existed = flock(fd.Get(), LOCK_EX | LOCK_NB) != 0;
    if (flock(fd.Get(), LOCK_SH | LOCK_NB) != 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    HANDLE handle = platform::detail::InsertHandle(std::make_shared<MutexObject>(fd.Release()));
    SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return handle;
}
