// SPDX-License-Identifier: BSD-3-Clause
// Dispatchers of the device operations to the back end chosen at attach.
#include "transport/core.h"

#include <cstring>

#include "transport/backend.h"
#include "transport/classify.h"
#include "transport/scsi_observer.h"

#if defined(TALVEN_TRACE_CAPTURE)
#  include <chrono>
#endif

namespace {

// Chosen at attach; the NT family's until then.
const BackEnd *g_BackEnd = nullptr;

const BackEnd &ActiveBackEnd() { return g_BackEnd != nullptr ? *g_BackEnd : BackEndFor(OS_NT); }

CommandResult Carry(DeviceRecord *record, const uint8_t *cdb, int cdbLength, uint32_t dataLength, uint8_t *data,
                    uint8_t direction)
{
    if (record == nullptr || cdb == nullptr)
        return CommandNotSent(NotSentReason::BadRequest);
    // Sense left by an earlier command must not describe this one.
    std::memset(record->SenseData, 0, sizeof record->SenseData);
    return ActiveBackEnd().Send(record, cdb, cdbLength, dataLength, data, direction);
}

}  // namespace

const BackEnd &UseBackEnd(int kind)
{
    OsKind = kind;
    g_BackEnd = &BackEndFor(kind);
    return *g_BackEnd;
}

CommandResult OD_Execute(DeviceRecord *record, const uint8_t *cdb, int cdbLength, uint32_t dataLength, uint8_t *data,
                         uint8_t direction)
{
#if defined(TALVEN_TRACE_CAPTURE)
    if (ScsiObserverSet() && record != nullptr && cdb != nullptr) {
        const auto start = std::chrono::steady_clock::now();
        const CommandResult result = Carry(record, cdb, cdbLength, dataLength, data, direction);
        const auto micros =
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();
        const ScsiCommandSeen seen{
            cdb, cdbLength, direction, dataLength, record->DriveLetter, result, static_cast<uint32_t>(micros)};
        NotifyScsiObserver(seen);
        return result;
    }
#endif
    return Carry(record, cdb, cdbLength, dataLength, data, direction);
}

int OD_DeviceIO(DeviceRecord *record, const uint8_t *cdb, int cdbLength, uint32_t dataLength, uint8_t *data,
                uint8_t direction, uint32_t *bytesReturned)
{
    const CommandResult result = OD_Execute(record, cdb, cdbLength, dataLength, data, direction);
    if (bytesReturned != nullptr)
        *bytesReturned = result.BytesTransferred;
    return result.Outcome == CommandOutcome::Done ? 1 : 0;
}

int OD_Inquiry(DeviceRecord *record, uint8_t *buffer, uint32_t length)
{
    // Standard INQUIRY, allocation length 36 whatever length the caller gives.
    static const uint8_t kInquiryCdb[6] = {0x12, 0x00, 0x00, 0x00, 0x24, 0x00};
    return OD_DeviceIO(record, kInquiryCdb, sizeof kInquiryCdb, length, buffer, kDirectionIn, nullptr);
}

int OD_GetSenseCode(const DeviceRecord *record)
{
    if (record == nullptr)
        return -1;
    // Bytes a command's sense did not reach were cleared before it.
    const SenseCodes sense = DecodeSense(record->SenseData, sizeof record->SenseData);
    return sense.Key << 16 | sense.Asc << 8 | sense.Ascq;
}

void OD_CloseDevice(DeviceRecord *record)
{
    if (record != nullptr)
        ActiveBackEnd().Release(record);
}

void DiskInit(DeviceRecord **list, int capacity, int *count)
{
    if (count == nullptr)
        return;
    *count = 0;
    if (list == nullptr || capacity <= 0)
        return;
    ActiveBackEnd().Enumerate(list, capacity, count);
}

void CopyInquiryTexts(DeviceRecord *record, const uint8_t *inquiry)
{
    std::memcpy(record->VID, inquiry + 8, 8);
    record->VID[8] = '\0';
    std::memcpy(record->PID, inquiry + 16, 16);
    record->PID[16] = '\0';
    std::memcpy(record->Revision, inquiry + 32, 4);
    record->Revision[4] = '\0';
}
