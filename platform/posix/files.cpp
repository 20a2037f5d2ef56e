// Regular files: the create-and-write subset the library uses. Backslashes in
// a path are directory separators, as on Windows.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/posix/directories.h"
#include "platform/posix/drives.h"
#include "platform/posix/handle_table.h"

namespace {

class FileObject final : public platform::detail::Object {
public:
    static constexpr platform::detail::ObjectKind kKind = platform::detail::ObjectKind::File;
    explicit FileObject(int fd) : fd_(fd) {}
    ~FileObject() override { close(fd_); }
    FileObject(const FileObject &) = delete;
    FileObject &operator=(const FileObject &) = delete;
    platform::detail::ObjectKind Kind() const override { return kKind; }
    int Fd() const { return fd_; }

private:
    int fd_;
};

DWORD ErrorFromErrno(int e)
{
    switch (e) {
    case ENOENT: case ENOTDIR: return ERROR_FILE_NOT_FOUND;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    default: return ERROR_ACCESS_DENIED;
    }
}

} // namespace

namespace platform::detail {

HANDLE OpenFile(const char *path, DWORD access, DWORD disposition)
{
    std::string native(path);
    for (char &c : native) {
        if (c == '\\')
            c = '/';
    }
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
    return InsertHandle(std::make_shared<FileObject>(fd));
}

} // namespace platform::detail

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
    DWORD done = 0;
    while (done < size) {
        const ssize_t n = write(f->Fd(), p + done, size - done);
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
    return done == size ? TRUE : FALSE;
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

} // extern "C"
