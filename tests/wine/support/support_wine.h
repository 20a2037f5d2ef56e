// SPDX-License-Identifier: BSD-3-Clause
// Helpers of the Windows 98 / ME / NT support-library suites: files in the
// prefix's directories, loading TALVEN.dll afresh for each case, and the
// controls of the stand-in it loaded.
#ifndef TALVEN_TESTS_WINE_SUPPORT_SUPPORT_WINE_H
#define TALVEN_TESTS_WINE_SUPPORT_SUPPORT_WINE_H

#include <windows.h>

#include <string>
#include <vector>

#include "sim/standins/standin_control.h"

namespace support {

std::string SystemDirectory();
std::string WindowsDirectory();
std::string CurrentDirectory();
// A host path as Wine sees it (drive Z:, backslashes).
std::string WindowsPath(const std::string &hostPath);

std::vector<unsigned char> ReadBytes(const std::string &path);
bool WriteBytes(const std::string &path, const std::vector<unsigned char> &bytes);
bool Exists(const std::string &path);
// Deletes the file, also when it is read-only; true when it is gone.
bool Remove(const std::string &path);
// A built stand-in: "DeviceIF", "DeviceIF_lacking", "WNASPI32".
std::string StandinFile(const std::string &name);
// The release and test builds of TALVEN.dll.
std::string ReleaseDll();
std::string TestDll();

// Loads TALVEN.dll from path with its drive functions hooked so that no
// drive can open, and frees it at the end of the scope.
class Talven {
public:
    explicit Talven(const std::string &path);
    ~Talven() { Free(); }
    Talven(const Talven &) = delete;
    Talven &operator=(const Talven &) = delete;
    HMODULE Module() const { return module_; }
    void Free();
    template <typename Fn>
    Fn Export(const char *name) const
    {
        return reinterpret_cast<Fn>(reinterpret_cast<void *>(GetProcAddress(module_, name)));
    }

private:
    HMODULE module_ = nullptr;
};

// The full path of a module loaded in this process under that name, or "".
std::string LoadedPath(const char *moduleName);
// Waits up to two seconds for the module to leave the process.
bool Unloaded(const char *moduleName);

template <typename Fn>
Fn Control(const char *moduleName, const char *name)
{
    return reinterpret_cast<Fn>(reinterpret_cast<void *>(GetProcAddress(GetModuleHandleA(moduleName), name)));
}
std::vector<StandinCall> Calls(const char *moduleName);

// Opens reader n, selects EF 0x0102 of the demo card and reads its 32 bytes.
void ExchangeApdus(const Talven &talven, int slot);

bool SamePath(const std::string &a, const std::string &b);

}  // namespace support

#endif
