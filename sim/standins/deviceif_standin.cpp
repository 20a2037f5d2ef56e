// SPDX-License-Identifier: BSD-3-Clause
// Stand-in for the mass-storage access library "DeviceIF.DLL", for tests
// only: the seven STMass entry points over the simulated devices, device
// index = world position. Every open gives a handle of its own; a close or
// a command names the identifier and that handle.
#include <algorithm>
#include <cstring>

#include "sim/standins/standin_world.h"
#include "transport/stmass/stmass_api.h"

namespace {

using standin::Lock;
using standin::Shared;

uint32_t DeviceCount()
{
    const auto devices = Shared().world.Devices();
    return devices.empty() ? 0 : devices.rbegin()->first + 1;
}

bool IndexOf(uint32_t identifier, unsigned &index)
{
    if (identifier < STANDIN_IDENTIFIER_BASE || identifier - STANDIN_IDENTIFIER_BASE >= DeviceCount())
        return false;
    index = identifier - STANDIN_IDENTIFIER_BASE;
    return true;
}

uint32_t Peek(const uint32_t *p) { return p != nullptr ? *p : 0; }

}  // namespace

STANDIN_EXPORT uint32_t WINAPI STMass_Enum_Reenumerate()
{
    standin::LogCall("STMass_Enum_Reenumerate", nullptr, 0, nullptr, 0);
    return 1;
}

STANDIN_EXPORT uint32_t WINAPI STMass_Enum_GetNbDevices()
{
    standin::LogCall("STMass_Enum_GetNbDevices", nullptr, 0, nullptr, 0);
    std::lock_guard<std::mutex> guard(Lock());
    return DeviceCount();
}

STANDIN_EXPORT uint32_t WINAPI STMass_Enum_GetDevice(uint32_t index, uint32_t *identifier)
{
    const uint32_t args[] = {index, Peek(identifier)};
    standin::LogCall("STMass_Enum_GetDevice", args, 2, nullptr, 0);
    std::lock_guard<std::mutex> guard(Lock());
    if (identifier == nullptr || index >= DeviceCount())
        return 0;
    *identifier = STANDIN_IDENTIFIER_BASE + index;
    return 1;
}

STANDIN_EXPORT uint32_t WINAPI STMass_OpenDevice(uint32_t identifier, uint32_t *handle)
{
    const uint32_t args[] = {identifier, Peek(handle)};
    standin::LogCall("STMass_OpenDevice", args, 2, nullptr, 0);
    std::lock_guard<std::mutex> guard(Lock());
    unsigned index;
    if (handle == nullptr || !IndexOf(identifier, index) || !Shared().world.At(index) ||
        Shared().settings[index].openFails)
        return 0;
    standin::State &s = Shared();
    s.nextHandle += 4;
    s.openHandles[s.nextHandle] = index;
    *handle = s.nextHandle;
    return 1;
}

STANDIN_EXPORT uint32_t WINAPI STMass_GetDeviceInfo(uint32_t identifier, uint32_t item, void *buffer, uint32_t length)
{
    const uint32_t args[] = {identifier, item, 0, length};
    standin::LogCall("STMass_GetDeviceInfo", args, 4, nullptr, 0);
    std::lock_guard<std::mutex> guard(Lock());
    unsigned index;
    if (buffer == nullptr || !IndexOf(identifier, index))
        return 0;
    const standin::DeviceSettings &settings = Shared().settings[index];
    uint32_t value;
    switch (item) {
    case 1000: value = settings.info[0]; break;
    case 1002: value = settings.info[1]; break;
    case 1003: value = settings.info[2]; break;
    default: return 0;
    }
    // Little-endian, only as many bytes as the caller has room for.
    std::memcpy(buffer, &value, std::min<uint32_t>(length, sizeof value));
    return 1;
}

STANDIN_EXPORT uint32_t WINAPI STMass_CloseDevice(uint32_t identifier, uint32_t handle)
{
    const uint32_t args[] = {identifier, handle};
    standin::LogCall("STMass_CloseDevice", args, 2, nullptr, 0);
    std::lock_guard<std::mutex> guard(Lock());
    auto &open = Shared().openHandles;
    const auto it = open.find(handle);
    if (it == open.end() || it->second + STANDIN_IDENTIFIER_BASE != identifier)
        return 0;
    open.erase(it);
    return 1;
}

#if !defined(STANDIN_LACKS_SEND_COMMAND)
STANDIN_EXPORT uint32_t WINAPI STMass_SendCommand(uint32_t identifier, uint32_t handle, STMassCommand *command,
                                                  uint32_t timeout)
{
    const uint32_t args[] = {identifier, handle, 0, timeout};
    standin::LogCall("STMass_SendCommand", args, 4, command, command != nullptr ? sizeof *command : 0);
    if (command == nullptr || command->CdbLength > sizeof command->Cdb)
        return 0;
    std::shared_ptr<sim::Device> device;
    uint32_t result = 0;
    {
        std::lock_guard<std::mutex> guard(Lock());
        const auto &open = Shared().openHandles;
        const auto it = open.find(handle);
        if (it == open.end() || it->second + STANDIN_IDENTIFIER_BASE != identifier)
            return 0;  // only the handle this identifier was opened with
        device = Shared().world.At(it->second);
        result = Shared().settings[it->second].sendResult;
    }
    if (!device)
        return 0;
    const sim::Outcome outcome = device->Execute(command->Cdb, command->CdbLength, command->DirectionIn ? 1 : 0,
                                                 command->DataPointer, command->DataLength);
    if (!outcome.reached)
        return 0;
    const size_t senseBytes =
        std::min<size_t>({outcome.sense.size(), command->SenseLength, sizeof command->SenseBuffer});
    if (senseBytes > 0)
        std::memcpy(command->SenseBuffer, outcome.sense.data(), senseBytes);
    // CHECK CONDITION with sense is carried out, the sense telling the rest;
    // any other status than GOOD is told in the result.
    if (outcome.status != 0 && senseBytes == 0)
        return kSTMassDeviceStatus | outcome.status;
    return result;
}
#endif
