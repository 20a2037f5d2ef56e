// SPDX-License-Identifier: BSD-3-Clause
// Writing a support library out of this library's resources into the first
// directory that accepts it, and loading it.
#include <cstring>

#include "transport/core.h"
#include "transport/deploy/deploy.h"
#include "transport/trace.h"

int ExtractResource(HMODULE module, const char *type, int id, const char *path)
{
    const HRSRC resource = FindResourceA(module, MAKEINTRESOURCEA(id), type);
    // A missing resource shows as a null load below.
    const DWORD size = resource != nullptr ? SizeofResource(module, resource) : 0;
    const HGLOBAL loaded = resource != nullptr ? LoadResource(module, resource) : nullptr;
    if (loaded == nullptr)
        return 0;
    const void *bytes = LockResource(loaded);
    if (bytes == nullptr) {
        FreeResource(loaded);
        return 0;
    }
    const HANDLE file = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        FreeResource(loaded);
        return 0;
    }
    SetFilePointer(file, 0, nullptr, FILE_BEGIN);
    DWORD written = 0;
    // One write of the whole resource; anything less is no library.
    const BOOL ok = WriteFile(file, bytes, size, &written, nullptr);
    FlushFileBuffers(file);
    CloseHandle(file);
    FreeResource(loaded);
    if (!ok || written != size) {
        DeleteFileA(path);
        return 0;
    }
    return 1;
}

namespace {

UINT SystemDirectory(char *buffer) { return GetSystemDirectoryA(buffer, MAX_PATH); }
UINT WindowsDirectory(char *buffer) { return GetWindowsDirectoryA(buffer, MAX_PATH); }
UINT CurrentDirectory(char *buffer) { return GetCurrentDirectoryA(MAX_PATH, buffer); }

// Completes the directory text in buffer (the query gave queryResult) to
// directory, backslash unless it ends in one, file name. False when the query
// failed or the whole path would not fit in MAX_PATH characters.
bool ComposePath(char *buffer, UINT queryResult, const char *fileName)
{
    if (queryResult == 0 || queryResult >= MAX_PATH)
        return false;
    size_t length = strnlen(buffer, queryResult);
    if (length == 0)
        return false;
    const bool endsInBackslash = buffer[length - 1] == '\\';
    const size_t nameLength = std::strlen(fileName);
    if (length + (endsInBackslash ? 0 : 1) + nameLength + 1 > MAX_PATH)
        return false;
    if (!endsInBackslash)
        buffer[length++] = '\\';
    std::memcpy(buffer + length, fileName, nameLength + 1);
    return true;
}

// Writes the resource id as fileName into the first directory that takes
// it; true and the full path (MAX_PATH room) when one did.
bool WriteLibrary(int id, const char *fileName, char *path)
{
    path[0] = '\0';
    if (LibraryModule == nullptr)
        return false;
    using DirectoryQuery = UINT (*)(char *);
    static const DirectoryQuery kDirectories[] = {SystemDirectory, WindowsDirectory, CurrentDirectory};
    for (size_t i = 0; i < sizeof kDirectories / sizeof kDirectories[0]; ++i) {
        path[0] = '\0';
        const UINT result = kDirectories[i](path);
        if (!ComposePath(path, result, fileName))
            continue;
        if (ExtractResource(LibraryModule, TALVEN_RESOURCE_TYPE, id, path) == 1)
            return true;
    }
    path[0] = '\0';
    return false;
}

}  // namespace

void DeploySupportLibrary(const SupportLibraryFile &file)
{
    char written[MAX_PATH];
    const bool wrote = WriteLibrary(file.ResourceId, file.FileName, written);
    Sleep(1);
    if (file.Loaded())
        return;
    // The file just written is loaded by its own path; searching instead
    // could find a different file first (the current directory is searched).
    if (wrote) {
        file.Load(written);
        if (file.Loaded())
            return;
    }
    char found[kSearchBufferLength];
    const DWORD length = SearchPathA(nullptr, file.SearchName, nullptr, kSearchBufferLength, found, nullptr);
    if (length == 0 || length >= kSearchBufferLength) {
        TraceMessage("SearchFile %s fails!  ErrCode=%d", file.SearchName, static_cast<int>(GetLastError()));
        return;
    }
    file.Load(found);
}
