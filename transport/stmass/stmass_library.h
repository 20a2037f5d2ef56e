// SPDX-License-Identifier: BSD-3-Clause
// The mass-storage access library "DeviceIF.DLL" as this back end holds it:
// between operations either wholly empty or a module handle and every one of
// its seven entry points.
#ifndef TALVEN_TRANSPORT_STMASS_STMASS_LIBRARY_H
#define TALVEN_TRANSPORT_STMASS_STMASS_LIBRARY_H

#include "platform/win32.h"
#include "transport/stmass/stmass_api.h"

// The entry points are fetched, tested and cleared in this order.
struct STMassLibraryState {
    HMODULE Module;
    STMass_Enum_Reenumerate_t STMass_Enum_Reenumerate;
    STMass_Enum_GetNbDevices_t STMass_Enum_GetNbDevices;
    STMass_Enum_GetDevice_t STMass_Enum_GetDevice;
    STMass_GetDeviceInfo_t STMass_GetDeviceInfo;
    STMass_OpenDevice_t STMass_OpenDevice;
    STMass_CloseDevice_t STMass_CloseDevice;
    STMass_SendCommand_t STMass_SendCommand;
};

extern STMassLibraryState STMassLibrary;

// Empties the state without unloading anything (at attach).
void ClearSTMassLibrary();
// Loads the library at path with all seven entry points, or leaves the state empty.
void LoadDll_98(const char *path);
// Writes the library out of the resources and loads it (transport/deploy);
// the outcome shows in STMassLibrary.
void PrepareDll_98();
// Unloads it and empties the state.
void FreeDll_98();

#endif
