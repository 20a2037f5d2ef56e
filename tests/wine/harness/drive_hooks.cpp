// SPDX-License-Identifier: BSD-3-Clause
#include <atomic>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/drive_provider.h"
#include "platform/scsi_pass_through.h"
#include "tests/wine/harness/harness.h"

namespace harness {
namespace {

using CreateFileAFn = HANDLE(WINAPI *)(LPCSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE);
using DeviceIoControlFn = BOOL(WINAPI *)(HANDLE, DWORD, LPVOID, DWORD, LPVOID, DWORD, LPDWORD, LPOVERLAPPED);
using CloseHandleFn = BOOL(WINAPI *)(HANDLE);

// Handles of simulated drives: values no Wine handle takes. On x64 they lie
// above 4 GiB, so a handle cut to 32 bits anywhere in the DLL is not found.
#if defined(_WIN64)
constexpr uintptr_t kFirstSimHandle = 0x00007E0000000000u;
#else
constexpr uintptr_t kFirstSimHandle = 0x7E000000;
#endif

std::mutex g_lock;
sim::DriveServer *g_server = nullptr;
std::map<uintptr_t, int> g_open;  // sim handle -> open id
uintptr_t g_nextHandle = kFirstSimHandle;
std::atomic<int> g_refused{0};

bool IsSimHandle(HANDLE h, int *openId)
{
    std::lock_guard<std::mutex> guard(g_lock);
    const auto it = g_open.find(reinterpret_cast<uintptr_t>(h));
    if (it == g_open.end())
        return false;
    *openId = it->second;
    return true;
}

HANDLE WINAPI HookCreateFileA(LPCSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES sa, DWORD disposition,
                              DWORD flags, HANDLE templateFile)
{
    static const char kDevice[] = "\\\\.\\";
    static const char kDrive[] = "\\\\.\\PHYSICALDRIVE";
    if (path == nullptr || std::strncmp(path, kDevice, sizeof kDevice - 1) != 0)
        return CreateFileA(path, access, share, sa, disposition, flags, templateFile);
    std::lock_guard<std::mutex> guard(g_lock);
    const char *digits = path + sizeof kDrive - 1;
    const bool isDrive =
        std::strncmp(path, kDrive, sizeof kDrive - 1) == 0 && digits[0] >= '0' && digits[0] <= '9' && digits[1] == '\0';
    const int openId = isDrive && g_server != nullptr ? g_server->Open(static_cast<unsigned>(digits[0] - '0')) : -1;
    if (openId < 0) {
        // Never the host's device: a path the simulation does not serve fails.
        if (!isDrive)
            ++g_refused;
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    const uintptr_t h = g_nextHandle;
    g_nextHandle += 4;
    g_open[h] = openId;
    return reinterpret_cast<HANDLE>(h);
}

BOOL WINAPI HookDeviceIoControl(HANDLE device, DWORD code, LPVOID in, DWORD inSize, LPVOID out, DWORD outSize,
                                LPDWORD returned, LPOVERLAPPED overlapped)
{
    int openId = 0;
    if (!IsSimHandle(device, &openId)) {
        // Only simulated drives are ever reached through this DLL.
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (code != kIoctlScsiPassThrough || in == nullptr || in != out || overlapped != nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    uint32_t count = 0;
    uint32_t error = 0;
    const bool ok =
        platform::ExecutePassThrough(*g_server, openId, static_cast<uint8_t *>(in), inSize, outSize, &count, &error);
    if (returned != nullptr)
        *returned = count;
    if (!ok)
        SetLastError(error);
    return ok ? TRUE : FALSE;
}

BOOL WINAPI HookCloseHandle(HANDLE h)
{
    {
        std::lock_guard<std::mutex> guard(g_lock);
        const auto it = g_open.find(reinterpret_cast<uintptr_t>(h));
        if (it != g_open.end()) {
            if (g_server != nullptr)
                g_server->Close(it->second);
            g_open.erase(it);
            return TRUE;
        }
    }
    return CloseHandle(h);
}

}  // namespace

void *PatchImport(HMODULE module, const char *dll, const char *function, void *replacement)
{
    auto *base = reinterpret_cast<BYTE *>(module);
    const auto *dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(base);
    const auto *nt = reinterpret_cast<const IMAGE_NT_HEADERS *>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY &dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (dir.VirtualAddress == 0)
        return nullptr;
    for (auto *imp = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR *>(base + dir.VirtualAddress); imp->Name != 0; ++imp) {
        if (lstrcmpiA(reinterpret_cast<const char *>(base + imp->Name), dll) != 0)
            continue;
        auto *names = reinterpret_cast<IMAGE_THUNK_DATA *>(
            base + (imp->OriginalFirstThunk != 0 ? imp->OriginalFirstThunk : imp->FirstThunk));
        auto *slots = reinterpret_cast<IMAGE_THUNK_DATA *>(base + imp->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal))
                continue;
            const auto *byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME *>(base + names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char *>(byName->Name), function) != 0)
                continue;
            DWORD old = 0;
            VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &old);
            void *previous = reinterpret_cast<void *>(slots->u1.Function);
            slots->u1.Function = reinterpret_cast<uintptr_t>(replacement);
            VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, old, &old);
            return previous;
        }
    }
    return nullptr;
}

bool InstallDriveHooks(HMODULE talven)
{
    return PatchImport(talven, "kernel32.dll", "CreateFileA", reinterpret_cast<void *>(HookCreateFileA)) &&
        PatchImport(talven, "kernel32.dll", "DeviceIoControl", reinterpret_cast<void *>(HookDeviceIoControl)) &&
        PatchImport(talven, "kernel32.dll", "CloseHandle", reinterpret_cast<void *>(HookCloseHandle));
}

DriveHooks::DriveHooks(HMODULE talven, sim::World &world) : talven_(talven), server_(world)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_server = &server_;
    installed_ = talven_ == LoadTalven();
}

DriveHooks::~DriveHooks()
{
    // The hooks stay in the import table; without a server every drive open
    // fails, so no later call can reach a real drive.
    std::lock_guard<std::mutex> guard(g_lock);
    g_server = nullptr;
}

int DriveHooks::RefusedDeviceOpens() const { return g_refused.load(); }

}  // namespace harness
