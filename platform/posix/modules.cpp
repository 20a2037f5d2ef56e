// SPDX-License-Identifier: BSD-3-Clause
// Modules through the dynamic loader: LoadLibraryA, GetProcAddress and
// FreeLibrary, with Win32's reference counting. Each loaded module remembers
// the path it was loaded by, as GetModuleFileName would report it.
#include <dlfcn.h>
#include <sys/stat.h>

#include <map>
#include <mutex>
#include <string>

#include "platform/posix/control.h"
#include "platform/posix/directories.h"

namespace {

struct Loaded {
    std::string path;
    unsigned references = 0;
    dev_t device = 0;
    ino_t inode = 0;
};

std::mutex g_lock;
std::map<void *, Loaded> &Modules()
{
    static std::map<void *, Loaded> modules;
    return modules;
}

}  // namespace

namespace platform {

std::string ModuleFileName(HMODULE module)
{
    std::lock_guard<std::mutex> guard(g_lock);
    const auto it = Modules().find(module);
    return it == Modules().end() ? std::string() : it->second.path;
}

}  // namespace platform

namespace platform::detail {

bool IsLoadedModuleFile(const std::string &nativePath)
{
    struct stat st;
    if (stat(nativePath.c_str(), &st) != 0)
        return false;
    std::lock_guard<std::mutex> guard(g_lock);
    for (const auto &entry : Modules()) {
        if (entry.second.device == st.st_dev && entry.second.inode == st.st_ino)
            return true;
    }
    return false;
}

}  // namespace platform::detail

extern "C" {

HMODULE LoadLibraryA(LPCSTR path)
{
    if (path == nullptr || path[0] == '\0') {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::string given(path);
    // A bare name is looked for in the search order, as LoadLibrary does.
    if (given.find_first_of("\\/") == std::string::npos && !platform::detail::FindInSearchOrder(given, given)) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    const std::string native = platform::detail::NativePath(given.c_str());
    struct stat st;
    if (stat(native.c_str(), &st) != 0) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    void *handle = dlopen(native.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        SetLastError(ERROR_BAD_EXE_FORMAT);
        return nullptr;
    }
    std::lock_guard<std::mutex> guard(g_lock);
    Loaded &loaded = Modules()[handle];
    if (loaded.references++ == 0) {
        loaded.path = given;
        loaded.device = st.st_dev;
        loaded.inode = st.st_ino;
    }
    return handle;
}

FARPROC GetProcAddress(HMODULE module, LPCSTR name)
{
    {
        std::lock_guard<std::mutex> guard(g_lock);
        if (module == nullptr || name == nullptr || Modules().count(module) == 0) {
            SetLastError(ERROR_INVALID_HANDLE);
            return nullptr;
        }
    }
    void *symbol = dlsym(module, name);
    if (symbol == nullptr) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<FARPROC>(symbol);
}

BOOL FreeLibrary(HMODULE module)
{
    {
        std::lock_guard<std::mutex> guard(g_lock);
        const auto it = Modules().find(module);
        if (it == Modules().end()) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        if (--it->second.references == 0)
            Modules().erase(it);
    }
    // Outside the lock: the module's destructors may call back into this layer.
    dlclose(module);
    return TRUE;
}

}  // extern "C"
