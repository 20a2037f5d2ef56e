// SPDX-License-Identifier: BSD-3-Clause
// The system calls of the simulated-reader TALVEN.dll that could reach a
// device or load code. That DLL is linked from the release DLL's library
// objects, and this file defines the import slots those objects call
// through (__imp__CreateFileA@28 and so on; __imp_CreateFileA on x64), so the linker takes no import
// of these functions from kernel32: the DLL cannot open a real drive, load a
// support library or see a Windows version that would choose one. Drive 0 is
// a plain disk and drive 1 a reader holding the demo card, so the
// simulation answers as one reader, USB1.
#include <windows.h>

#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "platform/drive_provider.h"
#include "platform/scsi_pass_through.h"
#include "sim/card.h"
#include "sim/drive_server.h"
#include "sim/reader.h"
#include "sim/world.h"

namespace {

class Simulation {
public:
    Simulation() : card_(sim::MakeDemoCard()), server_(world_)
    {
        world_.Attach(0, std::make_shared<sim::Disk>());
        auto reader = std::make_shared<sim::Reader>();
        reader->InsertCard(card_);
        world_.Attach(1, reader);
    }

    // Drive handles are event objects of our own: real, unique handle
    // values that no other open can take while ours is alive.
    HANDLE Open(unsigned drive)
    {
        std::lock_guard<std::mutex> guard(lock_);
        const int id = server_.Open(drive);
        if (id < 0)
            return INVALID_HANDLE_VALUE;
        HANDLE h = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        if (h == nullptr) {
            server_.Close(id);
            return INVALID_HANDLE_VALUE;
        }
        open_[h] = id;
        return h;
    }

    bool Find(HANDLE h, int *id)
    {
        std::lock_guard<std::mutex> guard(lock_);
        const auto it = open_.find(h);
        if (it == open_.end())
            return false;
        *id = it->second;
        return true;
    }

    // True when h was one of our drives (now closed).
    bool Close(HANDLE h)
    {
        std::lock_guard<std::mutex> guard(lock_);
        const auto it = open_.find(h);
        if (it == open_.end())
            return false;
        server_.Close(it->second);
        open_.erase(it);
        return true;
    }

    bool Execute(int id, uint8_t *request, uint32_t inSize, uint32_t outSize, uint32_t *returned, uint32_t *error)
    {
        const bool ok = platform::ExecutePassThrough(server_, id, request, inSize, outSize, returned, error);
        // The card keeps every APDU for the tests' eyes; an application may
        // run for days, so nothing is kept here.
        card_->ClearReceived();
        return ok;
    }

private:
    sim::World world_;
    std::shared_ptr<sim::Card> card_;
    sim::DriveServer server_;
    std::mutex lock_;
    std::map<HANDLE, int> open_;
};

// Made at the first drive open and kept to the end of the process:
// CloseHandle calls may still arrive while the DLL's statics are destroyed.
std::atomic<Simulation *> g_simulation{nullptr};
std::mutex g_simulationLock;

Simulation &TheSimulation()
{
    Simulation *s = g_simulation.load();
    if (s == nullptr) {
        std::lock_guard<std::mutex> guard(g_simulationLock);
        s = g_simulation.load();
        if (s == nullptr) {
            s = new Simulation;  // NOLINT(cppcoreguidelines-owning-memory): lives to the end of the process
            g_simulation.store(s);
        }
    }
    return *s;
}

// "\\.\PHYSICALDRIVEn": the drive number n, or -1 for any other path.
int DriveNumber(const char *path)
{
    static const char kDrive[] = "\\\\.\\PHYSICALDRIVE";
    if (path == nullptr || std::strncmp(path, kDrive, sizeof kDrive - 1) != 0)
        return -1;
    const char *digits = path + sizeof kDrive - 1;
    if (digits[0] < '0' || digits[0] > '9' || digits[1] != '\0')
        return -1;
    return digits[0] - '0';
}

// The library opens drives only; it writes files only to deploy a support
// library, which this build never does. Every other path is refused.
HANDLE WINAPI SimCreateFileA(LPCSTR path, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE)
{
    const int drive = DriveNumber(path);
    const HANDLE h = drive < 0 ? INVALID_HANDLE_VALUE : TheSimulation().Open(static_cast<unsigned>(drive));
    if (h == INVALID_HANDLE_VALUE)
        SetLastError(ERROR_FILE_NOT_FOUND);
    return h;
}

BOOL WINAPI SimDeviceIoControl(HANDLE device, DWORD code, LPVOID in, DWORD inSize, LPVOID out, DWORD outSize,
                               LPDWORD returned, LPOVERLAPPED overlapped)
{
    int id = 0;
    Simulation *simulation = g_simulation.load();
    if (simulation == nullptr || !simulation->Find(device, &id)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (code != kIoctlScsiPassThrough || in == nullptr || in != out || overlapped != nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    uint32_t count = 0;
    uint32_t error = 0;
    const bool ok = simulation->Execute(id, static_cast<uint8_t *>(in), inSize, outSize, &count, &error);
    if (returned != nullptr)
        *returned = count;
    if (!ok)
        SetLastError(error);
    return ok ? TRUE : FALSE;
}

using CloseHandleFn = BOOL(WINAPI *)(HANDLE);

BOOL WINAPI SimCloseHandle(HANDLE h)
{
    // kernel32's own CloseHandle, for our event handles and every other
    // handle (the open-mode markers are real named mutexes).
    static const auto systemClose = reinterpret_cast<CloseHandleFn>(
        reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleA("KERNEL32.DLL"), "CloseHandle")));
    Simulation *simulation = g_simulation.load();
    if (simulation != nullptr)
        simulation->Close(h);
    return systemClose != nullptr && systemClose(h);
}

// Always the NT family, whose transport is pass-through: the simulated
// drives. A Windows 98 or ME answer would choose a support library.
BOOL WINAPI SimGetVersionExA(LPOSVERSIONINFOA info)
{
    if (info == nullptr || info->dwOSVersionInfoSize < sizeof(OSVERSIONINFOA)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memset(reinterpret_cast<char *>(info) + sizeof info->dwOSVersionInfoSize, 0,
                sizeof(OSVERSIONINFOA) - sizeof info->dwOSVersionInfoSize);
    info->dwMajorVersion = 5;
    info->dwMinorVersion = 1;
    info->dwBuildNumber = 2600;
    info->dwPlatformId = VER_PLATFORM_WIN32_NT;
    return TRUE;
}

HMODULE WINAPI SimLoadLibraryA(LPCSTR)
{
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
}

// winpthreads, behind the simulation's std::mutex, calls GetTickCount64,
// which Windows XP lacks: the system's where it exists, else GetTickCount's
// 32-bit count with its wraps counted (it is read far more often than every
// 49 days).
using GetTickCount64Fn = ULONGLONG(WINAPI *)();
std::atomic<GetTickCount64Fn> g_systemTickCount64{nullptr};
std::atomic<bool> g_tickCount64Looked{false};
std::atomic<uint64_t> g_ticks{0};  // wraps in the high half, the last count in the low half

ULONGLONG WINAPI SimGetTickCount64()
{
    if (!g_tickCount64Looked.load()) {
        g_systemTickCount64.store(reinterpret_cast<GetTickCount64Fn>(
            reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleA("KERNEL32.DLL"), "GetTickCount64"))));
        g_tickCount64Looked.store(true);
    }
    if (const GetTickCount64Fn system = g_systemTickCount64.load())
        return system();
    uint64_t seen = g_ticks.load();
    for (;;) {
        const uint32_t now = GetTickCount();
        const uint64_t wraps = (seen >> 32) + (now < static_cast<uint32_t>(seen) ? 1 : 0);
        const uint64_t next = wraps << 32 | now;
        if (g_ticks.compare_exchange_weak(seen, next))
            return next;
    }
}

// The trace line at load, for a debugger or a debug-output viewer.
struct Announce {
    Announce()
    {
        OutputDebugStringA(
            "TALVEN.dll: simulator build, one reader USB1 holding the demo card; no device is reached\n");
    }
} g_announce;

}  // namespace

// The import slots, under the names the library's objects (and, for
// GetTickCount64, the thread runtime) call through.
// x64 symbols carry no underscore prefix and no stdcall decoration.
#if defined(_WIN64)
#  define TALVEN_IMPORT_SLOT(name, bytes) "__imp_" #  name
#else
#  define TALVEN_IMPORT_SLOT(name, bytes) "__imp__" #  name "@" #  bytes
#endif
extern "C" {
extern decltype(&CreateFileA) const SimSlotCreateFileA __asm__(TALVEN_IMPORT_SLOT(CreateFileA, 28));
extern decltype(&DeviceIoControl) const SimSlotDeviceIoControl __asm__(TALVEN_IMPORT_SLOT(DeviceIoControl, 32));
extern decltype(&CloseHandle) const SimSlotCloseHandle __asm__(TALVEN_IMPORT_SLOT(CloseHandle, 4));
extern decltype(&GetVersionExA) const SimSlotGetVersionExA __asm__(TALVEN_IMPORT_SLOT(GetVersionExA, 4));
extern decltype(&LoadLibraryA) const SimSlotLoadLibraryA __asm__(TALVEN_IMPORT_SLOT(LoadLibraryA, 4));
extern GetTickCount64Fn const SimSlotGetTickCount64 __asm__(TALVEN_IMPORT_SLOT(GetTickCount64, 0));
decltype(&CreateFileA) const SimSlotCreateFileA = SimCreateFileA;
decltype(&DeviceIoControl) const SimSlotDeviceIoControl = SimDeviceIoControl;
decltype(&CloseHandle) const SimSlotCloseHandle = SimCloseHandle;
decltype(&GetVersionExA) const SimSlotGetVersionExA = SimGetVersionExA;
decltype(&LoadLibraryA) const SimSlotLoadLibraryA = SimLoadLibraryA;
GetTickCount64Fn const SimSlotGetTickCount64 = SimGetTickCount64;
}
