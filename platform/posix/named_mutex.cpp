// Named mutexes with their Win32 meaning across processes: a name exists
// while any process holds a handle to it, and a process that ends releases
// its handles. Each name is a lock file; every handle holds a shared flock on
// its own open of that file, so the name exists exactly while some shared
// lock is held. A creator tests for other holders with a non-blocking
// exclusive lock, under a directory-wide guard lock so that two creators
// cannot both see the name as new.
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
// Per user, as a Windows session's names are: another user's directory
// (mode 0700) would refuse us.
std::string DefaultDirectory() { return "/tmp/talven-mutex-" + std::to_string(getuid()); }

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

    FdCloser guard(open((dir + "/guard").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (guard.Get() < 0 || flock(guard.Get(), LOCK_EX) != 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    FdCloser fd(open((dir + "/" + LockFileName(name)).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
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
