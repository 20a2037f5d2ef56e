// SPDX-License-Identifier: BSD-3-Clause
// Test harness for the Windows build under Wine: loads TALVEN.dll from the
// path given on the command line and serves simulated drives to it through
// its own import table, so that no real drive is ever opened.
#ifndef TALVEN_TESTS_WINE_HARNESS_H
#define TALVEN_TESTS_WINE_HARNESS_H

#include <windows.h>

#include <cstdint>
#include <string>

#include "sim/drive_server.h"
#include "sim/world.h"

namespace harness {

// The DLL path the program was started with (argv[1]), in Windows form.
const std::string &TalvenPath();
// A host path as Wine sees it (drive Z:, backslashes); Windows paths unchanged.
std::string WindowsPath(std::string path);
// The loaded TALVEN.dll (loaded once per process, on first use), with the
// drive hooks below already in its import table: until a DriveHooks object
// serves a world, every drive open fails.
HMODULE LoadTalven();
// Puts the hooks into a module's import table; false when one is missing.
bool InstallDriveHooks(HMODULE talven);

template <typename Fn>
Fn Export(HMODULE module, const char *name)
{
    return reinterpret_cast<Fn>(reinterpret_cast<void *>(GetProcAddress(module, name)));
}

// Replaces CreateFileA, DeviceIoControl and CloseHandle in the DLL's import
// table for the lifetime of this object. Paths "\\.\PHYSICALDRIVEn" open
// the world's device at position n; every other "\\.\" device path fails
// and is counted; ordinary file paths reach the system.
class DriveHooks {
public:
    DriveHooks(HMODULE talven, sim::World &world);
    ~DriveHooks();
    DriveHooks(const DriveHooks &) = delete;
    DriveHooks &operator=(const DriveHooks &) = delete;

    bool Installed() const { return installed_; }
    sim::DriveServer &Server() { return server_; }
    int RefusedDeviceOpens() const;

private:
    HMODULE talven_;
    sim::DriveServer server_;
    bool installed_ = false;
};

// Patches one import of module; gives the previous address, or null.
void *PatchImport(HMODULE module, const char *dll, const char *function, void *replacement);

// Calls a stdcall function with n 32-bit arguments on a stack skewed by
// `skew` bytes and gives the stack pointer's drift across the call (0 when
// the callee removed exactly its arguments). *result gets EAX.
extern "C" int32_t __cdecl MeasureStdcall(const void *function, int n, const uint32_t *args, int skew,
                                          uint32_t *result);

}  // namespace harness

#endif
