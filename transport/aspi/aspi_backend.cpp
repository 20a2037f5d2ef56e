// SPDX-License-Identifier: BSD-3-Clause
// OS_ME back end. A record holds no system resource, only the address of
// its device; every command makes and closes its own event.
#include "transport/aspi/aspi_backend.h"

#include <cstdlib>
#include <cstring>

#include "transport/aspi/aspi_library.h"
#include "transport/aspi/srb_exec.h"
#include "transport/backend.h"
#include "transport/classify.h"
#include "transport/core.h"
#include "transport/trace.h"

namespace {

uint8_t TargetOf(const DeviceRecord &record) { return static_cast<uint8_t>(record.Handle & 0xFF); }
uint8_t HaIdOf(const DeviceRecord &record) { return static_cast<uint8_t>((record.Handle >> 8) & 0xFF); }

// ASPI writes the status from its own thread while this one looks at it.
uint8_t StatusOf(const SRB_ExecSCSICmd &srb) { return __atomic_load_n(&srb.SRB_Status, __ATOMIC_ACQUIRE); }

// One request with its own data area: ASPI may write both until it
// completes the request, which can be after this back end stopped waiting,
// so neither may live in the caller's memory.
struct AspiRequest {
    AspiRequest *NextAbandoned;
    SRB_ExecSCSICmd Srb;
    // dataLength bytes follow
};

uint8_t *DataOf(AspiRequest *request) { return reinterpret_cast<uint8_t *>(request + 1); }

// The copy of the data (APDUs, PINs among them) is cleared before the
// memory goes back to the heap, with stores the compiler must keep.
void FreeRequest(AspiRequest *request, uint32_t dataLength)
{
    volatile uint8_t *bytes = reinterpret_cast<volatile uint8_t *>(request);
    for (size_t i = 0; i < sizeof(AspiRequest) + dataLength; ++i)
        bytes[i] = 0;
    std::free(request);
}

uint32_t g_CompletionWait = kAspiDefaultWaits.Completion;
uint32_t g_AfterAbortWait = kAspiDefaultWaits.AfterAbort;

// Requests ASPI never completed, kept reachable: a late completion writes
// into them, never into freed memory.
AspiRequest *g_Abandoned = nullptr;
unsigned g_AbandonedCount = 0;

void Abandon(AspiRequest *request)
{
    request->NextAbandoned = __atomic_load_n(&g_Abandoned, __ATOMIC_ACQUIRE);
    while (!__atomic_compare_exchange_n(&g_Abandoned, &request->NextAbandoned, request, true, __ATOMIC_ACQ_REL,
                                        __ATOMIC_ACQUIRE)) {
    }
    __atomic_add_fetch(&g_AbandonedCount, 1u, __ATOMIC_ACQ_REL);
}

// Waits for a request ASPI took as pending; false when it never completed,
// even after SC_ABORT_SRB.
bool AwaitCompletion(SRB_ExecSCSICmd &srb, HANDLE event)
{
    WaitForSingleObject(event, __atomic_load_n(&g_CompletionWait, __ATOMIC_ACQUIRE));
    if (StatusOf(srb) != SS_PENDING)
        return true;
    TraceMessage("OD_DeviceIO_ME() request not completed; aborting it");
    SRB_Abort abort;
    std::memset(&abort, 0, sizeof abort);
    abort.SRB_Cmd = SC_ABORT_SRB;
    abort.SRB_HaId = srb.SRB_HaId;
    abort.SRB_ToAbort = &srb;
    bool submitted = false;
    SendASPI_ME(&abort, &submitted);
    WaitForSingleObject(event, __atomic_load_n(&g_AfterAbortWait, __ATOMIC_ACQUIRE));
    return StatusOf(srb) != SS_PENDING;
}

// The facts a completed request (final status) gives of its command. ASPI
// does not report a residue: the data length stands for the bytes moved.
CommandResult CompletedResult(const SRB_ExecSCSICmd &srb, uint8_t status, const uint8_t *sense, uint32_t dataLength)
{
    CommandFacts facts{HostState::Completed, NotSentReason::None, 0, srb.SRB_TargStat, sense,
                       sizeof srb.SenseArea, dataLength};
    if (status == SS_ERR && srb.SRB_HaStat == HASTAT_SEL_TO) {
        facts.Host = HostState::NoDevice;
    } else if (status == SS_ABORTED || status == SS_ABORT_FAIL) {
        facts.Host = HostState::TimedOut;
        facts.OsError = status;
    } else if (status != SS_COMP && !(status == SS_ERR && srb.SRB_HaStat == HASTAT_OK && srb.SRB_TargStat != 0)) {
        // Neither completed nor ended by the device with a status of its own.
        facts.Host = HostState::Failed;
        facts.OsError = status;
    }
    return ClassifyCommand(facts);
}

// A request ASPI refused outright: it never reached the device.
CommandResult RefusedResult(uint32_t status)
{
    const bool noDevice = status == SS_NO_DEVICE || status == SS_INVALID_HA;
    return CommandNotSent(noDevice ? NotSentReason::NoDevice : NotSentReason::SystemRefused, status);
}

}  // namespace

AspiWaits SetAspiWaits(AspiWaits waits)
{
    const AspiWaits before = {__atomic_exchange_n(&g_CompletionWait, waits.Completion, __ATOMIC_ACQ_REL),
                              __atomic_exchange_n(&g_AfterAbortWait, waits.AfterAbort, __ATOMIC_ACQ_REL)};
    return before;
}

unsigned AbandonedAspiRequests() { return __atomic_load_n(&g_AbandonedCount, __ATOMIC_ACQUIRE); }

uint32_t SendASPI_ME(void *srb, bool *submitted)
{
    *submitted = false;
    if (AspiLibrary.Module == nullptr)
        PrepareDll_ME();
    if (AspiLibrary.Module == nullptr || AspiLibrary.SendASPI32Command == nullptr)
        return 0;
    *submitted = true;
    return AspiLibrary.SendASPI32Command(srb);
}

CommandResult OD_DeviceIO_ME(DeviceRecord *record, const uint8_t *cdb, int cdbLength, uint32_t dataLength,
                             uint8_t *data, uint8_t direction)
{
    const HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    TraceMessage("OD_DeviceIO_ME() HaId = %d  Target=%d", HaIdOf(*record), TargetOf(*record));
    // Without an event, a request that ASPI finished later could not be
    // told apart from one still running: submit nothing.
    if (event == nullptr)
        return CommandNotSent(NotSentReason::NoResources);
    if (cdbLength < 0 || cdbLength > static_cast<int>(sizeof(SRB_ExecSCSICmd::CDBByte))) {
        CloseHandle(event);
        return CommandNotSent(NotSentReason::BadRequest);
    }
    AspiRequest *request = static_cast<AspiRequest *>(std::calloc(1, sizeof(AspiRequest) + dataLength));
    if (request == nullptr) {
        CloseHandle(event);
        return CommandNotSent(NotSentReason::NoResources);
    }
    SRB_ExecSCSICmd &srb = request->Srb;
    srb.SRB_Cmd = SC_EXEC_SCSI_CMD;
    srb.SRB_HaId = HaIdOf(*record);
    srb.SRB_Flags = static_cast<uint8_t>((direction == kDirectionIn ? SRB_DIR_IN : SRB_DIR_OUT) | SRB_EVENT_NOTIFY);
    srb.SRB_Target = TargetOf(*record);
    srb.SRB_BufLen = dataLength;
    srb.SRB_BufPointer = data != nullptr ? DataOf(request) : nullptr;
    srb.SRB_SenseLen = SENSE_LEN;
    srb.SRB_CDBLen = static_cast<uint8_t>(cdbLength);
    srb.SRB_PostProc = event;
    std::memcpy(srb.CDBByte, cdb, static_cast<size_t>(cdbLength));
    // Both ways: data out travels from here, and data in that the device
    // does not send leaves the caller's bytes as they were.
    if (data != nullptr)
        std::memcpy(DataOf(request), data, dataLength);
    ResetEvent(event);
    bool submitted = false;
    const uint32_t returned = SendASPI_ME(&srb, &submitted);
    if (!submitted || (returned != SS_PENDING && returned != SS_COMP && returned != SS_ERR)) {
        // Nothing submitted, or refused without being taken: ASPI holds
        // nothing of the request.
        FreeRequest(request, dataLength);
        CloseHandle(event);
        return submitted ? RefusedResult(returned) : CommandNotSent(NotSentReason::NoLibrary);
    }
    // Only a request ASPI reported pending is waited for.
    if (returned == SS_PENDING && !AwaitCompletion(srb, event)) {
        Abandon(request);  // with its event, never closed
        return CommandFailed(CommandOutcome::TimedOut);
    }
    CloseHandle(event);
    const uint8_t status = returned == SS_PENDING ? StatusOf(srb) : static_cast<uint8_t>(returned);
    // Sixteen bytes; the core cleared the rest of SenseData.
    std::memcpy(record->SenseData, srb.SenseArea, sizeof srb.SenseArea);
    if (direction == kDirectionIn && data != nullptr)
        std::memcpy(data, DataOf(request), dataLength);
    const CommandResult result = CompletedResult(srb, status, record->SenseData, dataLength);
    FreeRequest(request, dataLength);
    return result;
}

DeviceRecord *GetDeviceHandle_ME(int probe)
{
    DeviceRecord probing;
    std::memset(&probing, 0, sizeof probing);
    uint8_t inquiry[kInquiryLength] = {};
    probing.Handle = static_cast<uint32_t>((probe / 8) * 256 + probe % 8);
    if (!OD_Inquiry(&probing, inquiry, kInquiryLength))
        return nullptr;  // nothing answers at this address
    CopyInquiryTexts(&probing, inquiry);
    probing.DriveLetter = static_cast<uint8_t>(probe);
    TraceMessage("GetDeviceHandle_ME =%d VID=%s PID=%s", probe, probing.VID, probing.PID);
    DeviceRecord *record = AllocateDeviceRecord();
    if (record == nullptr)
        return nullptr;
    *record = probing;  // the INQUIRY's sense bytes included
    return record;
}

void DiskInit_ME(DeviceRecord **list, int capacity, int *count)
{
    *count = 0;
    for (int probe = 0; probe < kAspiProbes; ++probe) {
        DeviceRecord *record = GetDeviceHandle_ME(probe);
        if (record == nullptr)
            continue;
        list[(*count)++] = record;
        if (*count == capacity)
            return;
    }
}

void OD_CloseDevice_ME(DeviceRecord *record)
{
    // Nothing was opened for the device: only the record goes.
    FreeDeviceRecord(record);
}

const BackEnd kAspiBackEnd = {
    .Name = "ASPI for Win32",
    .Kind = OS_ME,
    .Attach = PrepareDll_ME,
    .Detach = FreeDll_ME,
    .Enumerate = DiskInit_ME,
    .Send = OD_DeviceIO_ME,
    .Release = OD_CloseDevice_ME,
};
