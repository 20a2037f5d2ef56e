// SPDX-License-Identifier: BSD-3-Clause
// The mass-storage access library "DeviceIF.DLL": preparation, loading with
// all seven entry points or none, and unloading.
#include <cstring>

#include "transport/stmass/stmass_library.h"

#include "transport/deploy/deploy.h"
#include "transport/trace.h"

STMassLibraryState STMassLibrary = {};

void ClearSTMassLibrary() { std::memset(&STMassLibrary, 0, sizeof STMassLibrary); }

namespace {

void ClearSTMassEntries()
{
    STMassLibrary.STMass_Enum_Reenumerate = nullptr;
    STMassLibrary.STMass_Enum_GetNbDevices = nullptr;
    STMassLibrary.STMass_Enum_GetDevice = nullptr;
    STMassLibrary.STMass_GetDeviceInfo = nullptr;
    STMassLibrary.STMass_OpenDevice = nullptr;
    STMassLibrary.STMass_CloseDevice = nullptr;
    STMassLibrary.STMass_SendCommand = nullptr;
}

}  // namespace

void LoadDll_98(const char *path)
{
    STMassLibraryState &lib = STMassLibrary;
    lib.Module = LoadLibraryA(path);
    if (lib.Module == nullptr) {
        TraceMessage("LoadFile DEVICEIF.DLL fails!  ErrCode=%d", static_cast<int>(GetLastError()));
        return;
    }
    lib.STMass_Enum_Reenumerate =
        EntryCast<STMass_Enum_Reenumerate_t>(GetProcAddress(lib.Module, "STMass_Enum_Reenumerate"));
    lib.STMass_Enum_GetNbDevices =
        EntryCast<STMass_Enum_GetNbDevices_t>(GetProcAddress(lib.Module, "STMass_Enum_GetNbDevices"));
    lib.STMass_Enum_GetDevice = EntryCast<STMass_Enum_GetDevice_t>(GetProcAddress(lib.Module, "STMass_Enum_GetDevice"));
    lib.STMass_GetDeviceInfo = EntryCast<STMass_GetDeviceInfo_t>(GetProcAddress(lib.Module, "STMass_GetDeviceInfo"));
    lib.STMass_OpenDevice = EntryCast<STMass_OpenDevice_t>(GetProcAddress(lib.Module, "STMass_OpenDevice"));
    lib.STMass_CloseDevice = EntryCast<STMass_CloseDevice_t>(GetProcAddress(lib.Module, "STMass_CloseDevice"));
    lib.STMass_SendCommand = EntryCast<STMass_SendCommand_t>(GetProcAddress(lib.Module, "STMass_SendCommand"));
    if (lib.STMass_Enum_Reenumerate != nullptr && lib.STMass_Enum_GetNbDevices != nullptr &&
        lib.STMass_Enum_GetDevice != nullptr && lib.STMass_GetDeviceInfo != nullptr &&
        lib.STMass_OpenDevice != nullptr && lib.STMass_CloseDevice != nullptr && lib.STMass_SendCommand != nullptr) {
        TraceMessage("Load Dll DEVICEIF.DLL  succeeds and GetProcAddress succeeds!   ");
        return;
    }
    // A library without every entry point is of no use: release it at once.
    ClearSTMassEntries();
    FreeLibrary(lib.Module);
    lib.Module = nullptr;
    TraceMessage("Load Dll DEVICEIF.DLL  succeeds and GetProcAddress fails!  ErrCode=%d",
                 static_cast<int>(GetLastError()));
}

namespace {
bool STMassLoaded() { return STMassLibrary.Module != nullptr; }
}  // namespace

void PrepareDll_98()
{
    static const SupportLibraryFile kFile = {kDeviceIfResource, "DeviceIF.DLL", "DEVICEIF.DLL", STMassLoaded,
                                             LoadDll_98};
    DeploySupportLibrary(kFile);
}

void FreeDll_98()
{
    if (STMassLibrary.Module != nullptr) {
        FreeLibrary(STMassLibrary.Module);
        STMassLibrary.Module = nullptr;
    }
    ClearSTMassEntries();
}
