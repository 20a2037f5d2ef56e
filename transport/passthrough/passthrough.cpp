// SPDX-License-Identifier: BSD-3-Clause
#include "transport/passthrough/passthrough.h"

#include <cstdlib>
#include <cstring>

#include "platform/device_errors.h"
#include "platform/win32.h"
#include "transport/backend.h"
#include "transport/classify.h"
#include "transport/core.h"
#include "transport/passthrough/spt_buffer.h"
#include "transport/text_builder.h"

void BuildSptHeader(SptBuffer &request, const uint8_t *cdb, uint8_t cdbLength, uint32_t dataLength, uint8_t direction)
{
    ScsiPassThrough &h = request.Header;
    h.Length = sizeof(ScsiPassThrough);
    h.CdbLength = cdbLength;
    h.SenseInfoLength = kSptSenseInfoLength;
    h.DataIn = direction;
    h.DataTransferLength = dataLength;
    h.TimeOutValue = kSptTimeOutSeconds;
    h.DataBufferOffset = offsetof(SptBuffer, Data);
    h.SenseInfoOffset = offsetof(SptBuffer, Sense);
    std::memcpy(h.Cdb, cdb, cdbLength);
}

namespace {

// The buffer is read again by the next command, so this clearing is never
// a dead store.
void ClearBytes(void *buffer, size_t count) { std::memset(buffer, 0, count); }

}  // namespace

DeviceRecord *GetDeviceHandle_NT(char driveNumber)
{
    char path[100];
    TextBuilder text(path, sizeof path);
    text.Append("\\\\.\\PHYSICALDRIVE");
    // Drive characters past '9' (native builds) name drives 10 and up.
    if (driveNumber > '9')
        text.AppendDecimal(driveNumber - '0');
    else
        text.AppendChar(driveNumber);
    HANDLE drive = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
    if (drive == INVALID_HANDLE_VALUE)
        return nullptr;
    DeviceRecord *record = AllocateDeviceRecord();
    if (record == nullptr) {
        CloseHandle(drive);
        return nullptr;
    }
    record->Handle = HandleToField(drive);
    record->DriveLetter = static_cast<uint8_t>(driveNumber);
    // A drive that rejects INQUIRY is kept, with empty texts.
    uint8_t inquiry[kInquiryLength] = {};
    if (OD_Inquiry(record, inquiry, kInquiryLength) != 0)
        CopyInquiryTexts(record, inquiry);
    return record;
}

void DiskInit_NT(DeviceRecord **list, int capacity, int *count)
{
    *count = 0;
    // Every drive number is tried: there is no stop at a missing drive.
    for (char drive = '0'; drive < '0' + kPassThroughDrives && *count < capacity; ++drive) {
        DeviceRecord *record = GetDeviceHandle_NT(drive);
        if (record != nullptr)
            list[(*count)++] = record;
    }
}

CommandResult PassThroughResult(bool ok, uint32_t error, const ScsiPassThrough &header, const uint8_t *sense,
                                uint32_t transferred)
{
    CommandFacts facts{HostState::Completed, NotSentReason::None, error, 0, nullptr, 0, transferred};
    if (!ok) {
        switch (platform::DeviceFailureOf(error)) {
        case platform::DeviceFailure::Refused:
            facts.Host = HostState::NotSent;
            facts.Reason = NotSentReason::SystemRefused;
            break;
        case platform::DeviceFailure::NoDevice: facts.Host = HostState::NoDevice; break;
        case platform::DeviceFailure::TimedOut: facts.Host = HostState::TimedOut; break;
        case platform::DeviceFailure::Failed: facts.Host = HostState::Failed; break;
        }
        return ClassifyCommand(facts);
    }
    facts.Status = header.ScsiStatus;
    // The system lowers SenseInfoLength to the sense bytes it wrote.
    facts.Sense = sense;
    facts.SenseLength = header.SenseInfoLength < kSptSenseAreaLength ? header.SenseInfoLength : kSptSenseAreaLength;
    return ClassifyCommand(facts);
}

CommandResult OD_DeviceIO_NT(DeviceRecord *record, const uint8_t *cdb, int cdbLength, uint32_t dataLength,
                             uint8_t *data, uint8_t direction)
{
    // Requests beyond the buffer's limits are refused before anything is sent.
    if (cdbLength <= 0 || cdbLength > 16 || dataLength > kSptDataCapacity)
        return CommandNotSent(NotSentReason::BadRequest);
    // On the heap, not the stack: 132 KiB would overflow small thread stacks.
    // Every command needs the whole request zero-filled; the buffer is made
    // zero once per drive and the bytes a command used are cleared after it,
    // which costs far less than clearing 132 KiB for each command.
    if (record->Request == nullptr)
        record->Request = std::calloc(1, sizeof(SptBuffer));
    SptBuffer *request = static_cast<SptBuffer *>(record->Request);
    if (request == nullptr)
        return CommandNotSent(NotSentReason::NoResources);
    BuildSptHeader(*request, cdb, static_cast<uint8_t>(cdbLength), dataLength, direction);
    if (direction == kDirectionOut && data != nullptr)
        std::memcpy(request->Data, data, dataLength);

    DWORD returned = 0;
    const BOOL ok = DeviceIoControl(FieldToHandle(record->Handle), kIoctlScsiPassThrough, request, sizeof(SptBuffer),
                                    request, dataLength + offsetof(SptBuffer, Data), &returned, nullptr);
    const uint32_t error = ok ? 0 : GetLastError();
    // Sense is copied whether or not the call succeeded.
    std::memcpy(record->SenseData, request->Sense, sizeof record->SenseData);
    // The requested length is copied back; bytes the device did not send
    // arrive as the zeros the buffer was filled with.
    if (direction == kDirectionIn && data != nullptr)
        std::memcpy(data, request->Data, dataLength);
    // The system lowers DataTransferLength to the bytes moved.
    const uint32_t moved =
        request->Header.DataTransferLength < dataLength ? request->Header.DataTransferLength : dataLength;
    const CommandResult result = PassThroughResult(ok != FALSE, error, request->Header, record->SenseData, moved);
    // The system writes no further than the output size given above.
    ClearBytes(request, offsetof(SptBuffer, Data) + dataLength);
    return result;
}

void OD_CloseDevice_NT(DeviceRecord *record)
{
    if (record == nullptr)
        return;
    // Cleared after every command, so no APDU is left in it.
    std::free(record->Request);
    record->Request = nullptr;
    CloseHandle(FieldToHandle(record->Handle));
    FreeDeviceRecord(record);
}

const BackEnd kPassThroughBackEnd = {
    .Name = "SCSI pass-through",
    .Kind = OS_NT,
    .Attach = nullptr,
    .Detach = nullptr,
    .Enumerate = DiskInit_NT,
    .Send = OD_DeviceIO_NT,
    .Release = OD_CloseDevice_NT,
};
