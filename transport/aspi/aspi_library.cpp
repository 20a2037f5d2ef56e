// SPDX-License-Identifier: BSD-3-Clause
// ASPI for Win32, "WNASPI32.DLL": preparation, loading, unloading.
#include "transport/aspi/aspi_library.h"

#include "transport/deploy/deploy.h"
#include "transport/trace.h"

AspiLibraryState AspiLibrary = {};

void LoadDll_ME(const char *path)
{
    AspiLibrary.Module = LoadLibraryA(path);
    if (AspiLibrary.Module == nullptr) {
        TraceMessage("Load Dll WNASPI32.DLL  fails!  ErrCode=%d", static_cast<int>(GetLastError()));
        return;
    }
    AspiLibrary.SendASPI32Command =
        EntryCast<SendASPI32Command_t>(GetProcAddress(AspiLibrary.Module, "SendASPI32Command"));
    if (AspiLibrary.SendASPI32Command != nullptr) {
        TraceMessage("Load Dll WNASPI32.DLL  succeeds and GetProcAddress succeeds!   ");
        return;
    }
    FreeLibrary(AspiLibrary.Module);
    AspiLibrary.Module = nullptr;
    TraceMessage("Load Dll WNASPI32.DLL succeeds and GetProcAddress fails!  ErrCode=%d",
                 static_cast<int>(GetLastError()));
}

namespace {
bool AspiLoaded() { return AspiLibrary.Module != nullptr; }
}  // namespace

void PrepareDll_ME()
{
    static const SupportLibraryFile kFile = {kWnAspi32Resource, "WNASPI32.DLL", "WNASPI32.DLL", AspiLoaded, LoadDll_ME};
    DeploySupportLibrary(kFile);
}

void FreeDll_ME()
{
    if (AspiLibrary.Module != nullptr) {
        FreeLibrary(AspiLibrary.Module);
        AspiLibrary.Module = nullptr;
    }
    AspiLibrary.SendASPI32Command = nullptr;
}
