// SPDX-License-Identifier: BSD-3-Clause
// System, Windows and current directory queries, and SearchPathA. The system
// and Windows directories are whatever the process set through control.h;
// until then their queries fail, so nothing reaches a host directory.
#include "platform/posix/directories.h"

#include <dirent.h>
#include <limits.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace {

enum class Mode { Default, Fixed, Fails };
struct Setting {
    Mode mode = Mode::Default;
    std::string path;
};

std::mutex g_lock;
Setting g_settings[4];

Setting &SettingOf(platform::Directory which) { return g_settings[static_cast<int>(which)]; }

std::string ExecutableDirectory()
{
    char self[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return std::string();
    std::string path(self, static_cast<size_t>(n));
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash == 0 ? 1 : slash);
}

// Win32 query semantics: the length without terminator when it fits,
// otherwise the size needed including the terminator; 0 on failure.
DWORD ReportDirectory(platform::Directory which, LPSTR buffer, DWORD size)
{
    std::string text;
    if (!platform::detail::DirectoryText(which, text)) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return 0;
    }
    const DWORD length = static_cast<DWORD>(text.size());
    if (buffer == nullptr || length + 1 > size)
        return length + 1;
    std::memcpy(buffer, text.c_str(), length + 1);
    return length;
}

bool IsRegularFile(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The on-disk name in directory that equals name without regard to case.
bool FindEntry(const std::string &directory, const std::string &name, std::string &entry)
{
    DIR *dir = opendir(platform::detail::NativePath(directory.c_str()).c_str());
    if (dir == nullptr)
        return false;
    bool found = false;
    while (const dirent *e = readdir(dir)) {
        if (strcasecmp(e->d_name, name.c_str()) == 0) {
            entry = e->d_name;
            found = true;
            break;
        }
    }
    closedir(dir);
    return found;
}

std::string Join(const std::string &directory, const std::string &name)
{
    if (!directory.empty() && (directory.back() == '\\' || directory.back() == '/'))
        return directory + name;
    return directory + "\\" + name;
}

}  // namespace

namespace platform {

void SetDirectory(Directory which, const char *path)
{
    std::lock_guard<std::mutex> guard(g_lock);
    Setting &s = SettingOf(which);
    s.mode = path != nullptr ? Mode::Fixed : Mode::Fails;
    s.path = path != nullptr ? path : "";
}

void RestoreDirectories()
{
    std::lock_guard<std::mutex> guard(g_lock);
    for (Setting &s : g_settings)
        s = Setting{};
}

}  // namespace platform

namespace platform::detail {

bool DirectoryText(Directory which, std::string &text)
{
    std::lock_guard<std::mutex> guard(g_lock);
    const Setting &s = SettingOf(which);
    if (s.mode == Mode::Fixed) {
        text = s.path;
        return true;
    }
    if (s.mode == Mode::Fails)
        return false;
    switch (which) {
    case Directory::Application: text = ExecutableDirectory(); return !text.empty();
    case Directory::Current: {
        char cwd[PATH_MAX];
        if (getcwd(cwd, sizeof cwd) == nullptr)
            return false;
        text = cwd;
        return true;
    }
    default: return false;  // system and Windows directories exist only when set
    }
}

std::string NativePath(const char *path)
{
    std::string native(path);
    for (char &c : native) {
        if (c == '\\')
            c = '/';
    }
    return native;
}

bool FindInSearchOrder(const std::string &fileName, std::string &found)
{
    // The order of a Windows process in safe search mode; PATH is not
    // searched, so no host directory is ever involved.
    const Directory order[] = {Directory::Application, Directory::System, Directory::Windows, Directory::Current};
    for (Directory which : order) {
        std::string directory;
        std::string entry;
        if (!DirectoryText(which, directory) || !FindEntry(directory, fileName, entry))
            continue;
        const std::string path = Join(directory, entry);
        if (IsRegularFile(NativePath(path.c_str()))) {
            found = path;
            return true;
        }
    }
    return false;
}

}  // namespace platform::detail

extern "C" {

UINT GetSystemDirectoryA(LPSTR buffer, UINT size) { return ReportDirectory(platform::Directory::System, buffer, size); }

UINT GetWindowsDirectoryA(LPSTR buffer, UINT size)
{
    return ReportDirectory(platform::Directory::Windows, buffer, size);
}

DWORD GetCurrentDirectoryA(DWORD size, LPSTR buffer)
{
    return ReportDirectory(platform::Directory::Current, buffer, size);
}

DWORD SearchPathA(LPCSTR path, LPCSTR fileName, LPCSTR extension, DWORD size, LPSTR buffer, LPSTR *filePart)
{
    if (fileName == nullptr || fileName[0] == '\0') {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::string name(fileName);
    if (extension != nullptr && name.find('.') == std::string::npos)
        name += extension;
    std::string found;
    bool ok = false;
    if (name.find_first_of("\\/") != std::string::npos) {
        ok = IsRegularFile(platform::detail::NativePath(name.c_str()));
        found = name;
    } else if (path != nullptr) {
        // An explicit list of directories separated by semicolons.
        std::string list(path);
        size_t start = 0;
        while (!ok && start <= list.size()) {
            const size_t end = std::min(list.find(';', start), list.size());
            std::string entry;
            const std::string directory = list.substr(start, end - start);
            if (!directory.empty() && FindEntry(directory, name, entry)) {
                found = Join(directory, entry);
                ok = IsRegularFile(platform::detail::NativePath(found.c_str()));
            }
            start = end + 1;
        }
    } else {
        ok = platform::detail::FindInSearchOrder(name, found);
    }
    if (!ok) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return 0;
    }
    const DWORD length = static_cast<DWORD>(found.size());
    if (buffer == nullptr || length + 1 > size)
        return length + 1;
    std::memcpy(buffer, found.c_str(), length + 1);
    if (filePart != nullptr) {
        const size_t last = found.find_last_of("\\/");
        *filePart = buffer + (last == std::string::npos ? 0 : last + 1);
    }
    return length;
}

}  // extern "C"
