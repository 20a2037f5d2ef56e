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
#include "platform/posix/marker_directory.h"

namespace {

std::mutex g_dirLock;
// The directory a process chose; empty: the default, found at each use (the
// shared directory may be made while the process runs).
std::string g_directory;
thread_local std::string t_problem;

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

// The directory, and whether it is a default one (checked strictly).
std::string LockDirectory(bool *byDefault = nullptr)
{
    std::lock_guard<std::mutex> guard(g_dirLock);
    if (byDefault != nullptr)
        *byDefault = g_directory.empty();
    return !g_directory.empty() ? g_directory : platform::detail::DefaultMarkerDirectory();
}

// Opens a lock file in the marker directory, creating it only when it is
// missing: a symbolic link is never followed, and anything but a plain file
// (a FIFO would block the open) is refused. Read access is all a lock
// needs, so a file whose holder may only read it still works. A file this
// process made in the shared directory is opened to the directory's group
// (the group entitled to readers) whatever the umask; in any other it is
// the owner's alone.
int OpenLockFile(int directory, const char *name, bool shared)
{
    for (int attempt = 0; attempt < 4; ++attempt) {
        int fd = openat(directory, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0 && errno == ENOENT) {
            const mode_t mode = shared ? 0660 : 0600;
            fd = openat(directory, name, O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode);
            if (fd < 0 && errno == EEXIST)
                continue;
            if (fd >= 0 && fchmod(fd, mode) != 0) {
                const int error = errno;
                close(fd);
                errno = error;
                return -1;
            }
        }
        if (fd < 0)
            return -1;
        struct stat info;
        if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
            close(fd);
            errno = EINVAL;
            return -1;
        }
        return fd;
    }
    errno = EEXIST;
    return -1;
}

// The guard is held only for a few system calls; a holder that keeps it
// (another entitled user's process in the shared directory) must not hang
// us: after about 2 s the open fails with a marker error.
constexpr int kGuardAttempts = 200;
constexpr useconds_t kGuardPauseUs = 10000;

bool LockGuard(int fd)
{
    for (int attempt = 0; attempt < kGuardAttempts; ++attempt) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0)
            return true;
        if (errno != EWOULDBLOCK && errno != EINTR)
            return false;
        usleep(kGuardPauseUs);
    }
    errno = EWOULDBLOCK;
    return false;
}

// A marker that cannot be made: the reason for the caller's message, and a
// Win32 code other than ERROR_ACCESS_DENIED (which on Windows means "held
// under another user's security", a busy reader).
HANDLE MarkerFailure(const std::string &problem, int error)
{
    t_problem = problem;
    DWORD code = ERROR_CANNOT_MAKE;
    if (error == EMFILE || error == ENFILE)
        code = ERROR_TOO_MANY_OPEN_FILES;
    else if (error == ENOSPC || error == EDQUOT)
        code = ERROR_DISK_FULL;
    else if (error == EWOULDBLOCK)
        code = ERROR_SEM_TIMEOUT;
    SetLastError(code);
    return nullptr;
}

std::string FileProblem(const std::string &directory, const char *file, int error)
{
    std::string text = "cannot use the marker file " + directory + "/" + file + ": ";
    if (error == EINVAL)
        return text + "not a plain file";
    return text + std::strerror(error);
}

class FdCloser {
public:
    explicit FdCloser(int fd) : fd_(fd) {}
    ~FdCloser()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    FdCloser(const FdCloser &) = delete;
    FdCloser &operator=(const FdCloser &) = delete;
    int Release()
    {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    int Get() const { return fd_; }

private:
    int fd_;
};

}  // namespace

namespace platform {

const char kSystemMutexDirectory[] = "/run/talven";

bool IsSharedMutexDirectory(const char *path)
{
    struct stat info;
    return path != nullptr && lstat(path, &info) == 0 && detail::IsSharedForm(info);
}

void SetMutexDirectory(const char *directory)
{
    std::lock_guard<std::mutex> guard(g_dirLock);
    g_directory = directory != nullptr ? directory : "";
}

const char *MutexDirectory()
{
    static thread_local std::string copy;
    copy = LockDirectory();
    return copy.c_str();
}

std::string MarkerProblem() { return t_problem; }

}  // namespace platform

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
    t_problem.clear();
    bool byDefault = false;
    const std::string dir = LockDirectory(&byDefault);
    std::string problem;
    bool shared = false;
    // The system's shared directory is never made here (its tmpfiles rule
    // does that); any other is made private when missing.
    FdCloser directory(platform::detail::OpenMarkerDirectory(dir, dir != platform::kSystemMutexDirectory, byDefault,
                                                             &shared, &problem));
    if (directory.Get() < 0)
        return MarkerFailure(problem, errno);

    FdCloser guard(OpenLockFile(directory.Get(), "guard", shared));
    if (guard.Get() < 0)
        return MarkerFailure(FileProblem(dir, "guard", errno), errno);
    if (!LockGuard(guard.Get())) {
        const int error = errno;
        return MarkerFailure(error == EWOULDBLOCK ? "the marker directory " + dir +
                                     " stays locked: another process has held its guard file for 2 s"
                                                  : FileProblem(dir, "guard", error),
                             error);
    }
    const std::string file = LockFileName(name);
    FdCloser fd(OpenLockFile(directory.Get(), file.c_str(), shared));
    if (fd.Get() < 0)
        return MarkerFailure(FileProblem(dir, file.c_str(), errno), errno);
    // Holders keep shared locks; the exclusive test succeeds only when none
    // exists. Creators are serialised by the guard, so the downgrade that
    // follows cannot let another creator slip in.
    const bool existed = flock(fd.Get(), LOCK_EX | LOCK_NB) != 0;
    if (flock(fd.Get(), LOCK_SH | LOCK_NB) != 0)
        return MarkerFailure(FileProblem(dir, file.c_str(), errno), errno);
    HANDLE handle = platform::detail::InsertHandle(std::make_shared<MutexObject>(fd.Release()));
    SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return handle;
}
