// The process-wide states of the two support libraries. Between operations
// each is either wholly empty or holds a module handle and every entry point.
#ifndef TALVEN_TRANSPORT_DEPLOY_SUPPORT_LIBRARIES_H
#define TALVEN_TRANSPORT_DEPLOY_SUPPORT_LIBRARIES_H

#include "platform/win32.h"
#include "transport/aspi/srb_exec.h"
#include "transport/stmass/stmass_api.h"

// "DeviceIF.DLL"; the seven entry points are fetched, tested and cleared in
// this order.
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

// "WNASPI32.DLL".
struct AspiLibraryState {
    HMODULE Module;
    SendASPI32Command_t SendASPI32Command;
};

extern STMassLibraryState STMassLibrary;
extern AspiLibraryState AspiLibrary;

#endif
