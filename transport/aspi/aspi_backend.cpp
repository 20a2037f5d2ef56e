// OS_ME back end. A record holds no system resource, only the address of
// its device; every command makes and closes its own event.
#include "transport/aspi/aspi_backend.h"

#include <cstring>

#include "transport/aspi/srb_exec.h"
#include "transport/backend.h"
#include "transport/core.h"
#include "transport/deploy/support_libraries.h"
#include "transport/support_library.h"
#include "transport/trace.h"

namespace {

uint8_t TargetOf(const DeviceRecord &record) { return static_cast<uint8_t>(record.Handle & 0xFF); }
uint8_t HaIdOf(const DeviceRecord &record) { return static_cast<uint8_t>((record.Handle >> 8) & 0xFF); }

// ASPI writes the status from its own thread while this one looks at it.
uint8_t StatusOf(const SRB_ExecSCSICmd &srb) { return __atomic_load_n(&srb.SRB_Status, __ATOMIC_ACQUIRE); }

} // namespace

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

int OD_DeviceIO_ME(DeviceRecord *record, const uint8_t *cdb, int cdbLength, uint32_t dataLength, uint8_t *data,
                   uint8_t direction, uint32_t *)
{
    const HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    TraceMessage("OD_DeviceIO_ME() HaId = %d  Target=%d", HaIdOf(*record), TargetOf(*record));
    SRB_ExecSCSICmd srb;
    std::memset(&srb, 0, sizeof srb);
    // Without an event, a request that ASPI finished later would be written
    // into this frame after it was gone: submit nothing.
    if (event == nullptr || cdbLength < 0 || cdbLength > static_cast<int>(sizeof srb.CDBByte)) {
        if (event != nullptr)
            CloseHandle(event);
        return 0;
    }
    srb.SRB_Cmd = SC_EXEC_SCSI_CMD;
    srb.SRB_HaId = HaIdOf(*record);
    srb.SRB_Flags = static_cast<uint8_t>((direction == kDirectionIn ? SRB_DIR_IN : SRB_DIR_OUT) | SRB_EVENT_NOTIFY);
    srb.SRB_Target = TargetOf(*record);
    srb.SRB_BufLen = dataLength;
    srb.SRB_BufPointer = data;
    srb.SRB_SenseLen = SENSE_LEN;
    srb.SRB_CDBLen = static_cast<uint8_t>(cdbLength);
    srb.SRB_PostProc = event;
    std::memcpy(srb.CDBByte, cdb, static_cast<size_t>(cdbLength));
    ResetEvent(event);
    bool submitted = false;
    SendASPI_ME(&srb, &submitted);
    if (!submitted) {
        CloseHandle(event);
        return 0;
    }
    // A request finished during submission is not waited for.
    if (StatusOf(srb) == SS_PENDING)
        WaitForSingleObject(event, INFINITE);
    CloseHandle(event);
    // Sixteen bytes; the rest of SenseData keeps what it held.
    std::memcpy(record->SenseData, srb.SenseArea, sizeof srb.SenseArea);
    return StatusOf(srb) == SS_COMP && OD_GetSenseCode(record) == 0 ? 1 : 0;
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

const BackEnd kAspiBackEnd = {DiskInit_ME, OD_DeviceIO_ME, OD_CloseDevice_ME};
