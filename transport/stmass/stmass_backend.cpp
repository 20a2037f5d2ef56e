// SPDX-License-Identifier: BSD-3-Clause
// OS_98 back end. Every device the library counts is opened and gets a
// record; the reader selection decides afterwards which of them to keep.
#include "transport/stmass/stmass_backend.h"

#include <cstring>

#include "transport/backend.h"
#include "transport/classify.h"
#include "transport/core.h"
#include "transport/stmass/stmass_library.h"
#include "transport/trace.h"

namespace {

constexpr uint32_t kNoHandle = 0xFFFFFFFFu;

uint8_t UpperAscii(uint8_t c) { return c >= 'a' && c <= 'z' ? static_cast<uint8_t>(c - 'a' + 'A') : c; }

// The first byte / first two bytes of the item variable, in memory order.
uint8_t FirstByte(const uint32_t &item)
{
    uint8_t b;
    std::memcpy(&b, &item, 1);
    return b;
}
uint16_t FirstTwoBytes(const uint32_t &item)
{
    uint16_t v;
    std::memcpy(&v, &item, 2);
    return v;
}

bool STMassLoaded()
{
    if (STMassLibrary.Module == nullptr)
        PrepareDll_98();
    return STMassLibrary.Module != nullptr;
}

void AttachSTMass()
{
    ClearSTMassLibrary();
    PrepareDll_98();
}

}  // namespace

void DiskInit_98(DeviceRecord **list, int capacity, int *count)
{
    *count = 0;
    if (!STMassLoaded())
        return;
    const STMassLibraryState &lib = STMassLibrary;
    lib.STMass_Enum_Reenumerate();
    const uint32_t devices = lib.STMass_Enum_GetNbDevices();
    TraceMessage("DiskInit_98():OD_GetDeviceNum = %d", static_cast<int>(devices));
    if (devices == 0)
        return;
    uint32_t identifier = 0;
    uint32_t item = 0;  // one buffer for every item of every device, never cleared
    for (uint32_t index = 0; index < devices; ++index) {
        // The library's results here carry nothing this back end relies on;
        // an open that failed leaves the handle at its marker value.
        lib.STMass_Enum_GetDevice(index, &identifier);
        uint32_t handle = kNoHandle;
        lib.STMass_OpenDevice(identifier, &handle);
        if (handle == kNoHandle)
            continue;  // another device's handle must not be taken for this one
        lib.STMass_GetDeviceInfo(identifier, kInfoDriveLetter, &item, 1);
        DeviceRecord *record = AllocateDeviceRecord();
        if (record == nullptr)
            continue;  // the device stays open without a record
        uint8_t inquiry[kInquiryLength] = {};
        record->BackEndId = identifier;
        record->Handle = handle;
        record->DriveLetter = UpperAscii(FirstByte(item));
        // Copied whatever INQUIRY did: a failed one leaves the zeroed buffer.
        OD_Inquiry(record, inquiry, kInquiryLength);
        CopyInquiryTexts(record, inquiry);
        lib.STMass_GetDeviceInfo(identifier, kInfo1002, &item, 2);
        record->Info1002 = FirstTwoBytes(item);
        lib.STMass_GetDeviceInfo(identifier, kInfo1003, &item, 2);
        record->Info1003 = FirstTwoBytes(item);
        list[(*count)++] = record;
        if (*count == capacity)
            return;  // the remaining devices are neither opened nor asked
    }
}

CommandResult OD_DeviceIO_98(DeviceRecord *record, const uint8_t *cdb, int cdbLength, uint32_t dataLength,
                             uint8_t *data, uint8_t direction)
{
    TraceMessage("OD_DeviceIO_98()  HANDLE=%d   DriveLetter=%c  ", static_cast<int>(record->Handle),
                 record->DriveLetter);
    STMassCommand command;
    std::memset(&command, 0, sizeof command);
    std::memset(record->SenseData, 0, sizeof record->SenseData);
    if (cdbLength < 0 || cdbLength > static_cast<int>(sizeof command.Cdb))
        return CommandNotSent(NotSentReason::BadRequest);
    if (STMassLibrary.STMass_SendCommand == nullptr)
        return CommandNotSent(NotSentReason::NoLibrary);
    command.CdbLength = static_cast<uint8_t>(cdbLength);
    std::memcpy(command.Cdb, cdb, static_cast<size_t>(cdbLength));
    command.DirectionIn = direction == kDirectionIn ? 1 : 0;
    command.DataPointer = data;
    command.DataLength = dataLength;
    command.SenseLength = kSTMassSenseLength;
    const uint32_t result =
        STMassLibrary.STMass_SendCommand(record->BackEndId, record->Handle, &command, kSTMassTimeout);
    std::memcpy(record->SenseData, command.SenseBuffer, kSTMassSenseLength);
    // The library moves the data itself and does not say how much of it.
    CommandFacts facts{HostState::Completed, NotSentReason::None, 0,         kScsiStatusGood,
                       record->SenseData,    kSTMassSenseLength,  dataLength};
    if ((result & ~kSTMassStatusMask) == kSTMassDeviceStatus) {
        facts.Status = static_cast<uint8_t>(result & kSTMassStatusMask);
    } else if (result != kSTMassDone) {
        facts.Host = HostState::Failed;
        facts.OsError = result;
    }
    return ClassifyCommand(facts);
}

void OD_CloseDevice_98(DeviceRecord *record)
{
    if (record == nullptr)
        return;
    if (!STMassLoaded())
        return;  // nothing can close the device; the record stays as it is
    STMassLibrary.STMass_CloseDevice(record->BackEndId, record->Handle);
    FreeDeviceRecord(record);
}

const BackEnd kSTMassBackEnd = {
    .Name = "mass-storage access library",
    .Kind = OS_98,
    .Attach = AttachSTMass,
    .Detach = FreeDll_98,
    .Enumerate = DiskInit_98,
    .Send = OD_DeviceIO_98,
    .Release = OD_CloseDevice_98,
};
