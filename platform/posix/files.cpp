// SPDX-License-Identifier: BSD-3-Clause
// Regular files: the create-and-write subset the library uses. Backslashes in
// a path are directory separators, as on Windows.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <string>
#include <utility>

#include "platform/posix/control.h"
#include "platform/posix/directories.h"
#include "platform/posix/drives.h"
#include "platform/posix/handle_table.h"

namespace {

class FileObject final : public platform::detail::Object {
public:
    static constexpr platform::detail::ObjectKind kKind = platform::detail::ObjectKind::File;
    FileObject(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    ~FileObject() override { close(fd_); }
    FileObject(const FileObject &) = delete;
    FileObject &operator=(const FileObject &) = delete;
    platform::detail::ObjectKind Kind() const override { return kKind; }
    int Fd() const { return fd_; }
    const std::string &Path() const { return path_; }

private:
    int fd_;
    std::string path_;
};

struct WriteLimit {
    std::mutex lock;
    std::string directory;  // empty: no limit
    DWORD limit = 0;
    bool reportFailure = false;
};
WriteLimit g_writeLimit;

std::string NativePath(const char *path)
{
    std::string native(path);
    for (char &c : native) {
        if (c == '\\')
            c = '/';
    }
    return native;
}

// The bytes a write of `size` to the file at path may write, and whether
// cutting it short reports a failure.
DWORD AllowedBytes(const std::string &path, DWORD size, bool *reportFailure)
{
    std::lock_guard<std::mutex> guard(g_writeLimit.lock);
    *reportFailure = false;
    const std::string &dir = g_writeLimit.directory;
    if (dir.empty() || path.compare(0, dir.size(), dir) != 0 || size <= g_writeLimit.limit)
        return size;
    *reportFailure = g_writeLimit.reportFailure;
    return g_writeLimit.limit;
}

DWORD ErrorFromErrno(int e)
{
    switch (e) {
    case ENOENT:
    case ENOTDIR: return ERROR_FILE_NOT_FOUND;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    default: return ERROR_ACCESS_DENIED;
    }
}

}  // namespace

namespace platform {

void SetWriteLimit(const char *directory, DWORD limit, bool reportFailure)
{
    std::lock_guard<std::mutex> guard(g_writeLimit.lock);
    g_writeLimit.directory = directory != nullptr ? NativePath(directory) : std::string();
    g_writeLimit.limit = limit;
    g_writeLimit.reportFailure = reportFailure;
}

}  // namespace platform

namespace platform::detail {

HANDLE OpenFile(const char *path, DWORD access, DWORD disposition)
{
    const std::string native = NativePath(path);
    int flags = O_CLOEXEC;
    if ((access & GENERIC_READ) != 0 && (access & GENERIC_WRITE) != 0)
        flags |= O_RDWR;
    else if ((access & GENERIC_WRITE) != 0)
        flags |= O_WRONLY;
    else
        flags |= O_RDONLY;
    if (disposition == CREATE_ALWAYS)
        flags |= O_CREAT | O_TRUNC;
    else if (disposition != OPEN_EXISTING) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    if ((access & GENERIC_WRITE) != 0 && IsLoadedModuleFile(native)) {
        SetLastError(ERROR_SHARING_VIOLATION);
        return INVALID_HANDLE_VALUE;
    }
    const int fd = open(native.c_str(), flags, 0644);
    if (fd < 0) {
        SetLastError(ErrorFromErrno(errno));
        return INVALID_HANDLE_VALUE;
    }
    return InsertHandle(std::make_shared<FileObject>(fd, native));
}

}  // namespace platform::detail

extern "C" {

HANDLE CreateFileA(LPCSTR path, DWORD access, DWORD, LPSECURITY_ATTRIBUTES, DWORD disposition, DWORD, HANDLE)
{
    if (path == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    if (platform::detail::IsDrivePath(path))
        return platform::detail::OpenDrive(path);
    return platform::detail::OpenFile(path, access, disposition);
}

BOOL WriteFile(HANDLE file, LPCVOID data, DWORD size, LPDWORD written, LPOVERLAPPED)
{
    const auto f = platform::detail::Lookup<FileObject>(file);
    if (written != nullptr)
        *written = 0;
    if (!f) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    const char *p = static_cast<const char *>(data);
    bool reportFailure = false;
    const DWORD allowed = AllowedBytes(f->Path(), size, &reportFailure);
    DWORD done = 0;
    while (done < allowed) {
        const ssize_t n = write(f->Fd(), p + done, allowed - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            SetLastError(ErrorFromErrno(errno));
            break;
        }
        done += static_cast<DWORD>(n);
    }
    if (written != nullptr)
        *written = done;
    if (reportFailure) {
        SetLastError(ERROR_DISK_FULL);
        return FALSE;
    }
    return done == allowed ? TRUE : FALSE;
}

BOOL DeleteFileA(LPCSTR path)
{
    if (path == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (unlink(NativePath(path).c_str()) != 0) {
        SetLastError(ErrorFromErrno(errno));
        return FALSE;
    }
    return TRUE;
}

DWORD SetFilePointer(HANDLE file, LONG distance, PLONG distanceHigh, DWORD method)
{
    const auto f = platform::detail::Lookup<FileObject>(file);
    if (!f || method != FILE_BEGIN || distanceHigh != nullptr || distance < 0) {
        SetLastError(f ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return INVALID_SET_FILE_POINTER;
    }
    const off_t at = lseek(f->Fd(), distance, SEEK_SET);
    return at < 0 ? INVALID_SET_FILE_POINTER : static_cast<DWORD>(at);
}

BOOL FlushFileBuffers(HANDLE file)
{
    const auto f = platform::detail::Lookup<FileObject>(file);
    if (!f) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return fsync(f->Fd()) == 0 ? TRUE : FALSE;
}

}  // extern "C"
