// ASPI for Win32, "WNASPI32.DLL": preparation, loading, unloading.
#include "transport/deploy/deploy.h"
#include "transport/deploy/support_libraries.h"
#include "transport/support_library.h"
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

void PrepareDll_ME()
{
    char written[MAX_PATH];
    const int wrote = ExtractDll_ME(written);
    Sleep(1);
    if (AspiLibrary.Module != nullptr)
        return;
    // The file just written is loaded by its own path (see PrepareDll_98).
    if (wrote == 1) {
        LoadDll_ME(written);
        return;
    }
    char found[kSearchBufferLength];
    const DWORD length = SearchPathA(nullptr, "WNASPI32.DLL", nullptr, kSearchBufferLength, found, nullptr);
    if (length == 0 || length >= kSearchBufferLength) {
        TraceMessage("SearchFile WNASPI32.DLL fails!  ErrCode=%d", static_cast<int>(GetLastError()));
        return;
    }
    LoadDll_ME(found);
}

void FreeDll_ME()
{
    if (AspiLibrary.Module != nullptr) {
        FreeLibrary(AspiLibrary.Module);
        AspiLibrary.Module = nullptr;
    }
    AspiLibrary.SendASPI32Command = nullptr;
}
