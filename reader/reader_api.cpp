// SPDX-License-Identifier: BSD-3-Clause
// The inward reader interface over the slot table and the card operations;
// the exports' own wrappers live beside the operations they wrap.
#include "reader/reader_api.h"

#include <string.h>

#include "reader/card_exchange.h"
#include "reader/command_report.h"
#include "reader/reader_select.h"
#include "reader/reader_slots.h"
#include "reader/slot_locks.h"
#include "reader/tunnel_commands.h"
#if !defined(_WIN32)
#  include "platform/posix/control.h"
#endif

namespace {

ExchangeResult RefusedResult() { return ExchangeResult{ExchangeEnd::Refused, 0, {}}; }

// A slot the caller may use: one that names a slot and holds a device.
// Called under the slot's lock.
bool IsOpen(int slot)
{
    const ReaderSlot *s = SlotAt(slot);
    return s != nullptr && s->Record != nullptr;
}

static_assert(sizeof(ReaderIdentity::Vendor) == sizeof(DeviceRecord::VID), "vendor text as the record's");
static_assert(sizeof(ReaderIdentity::Product) == sizeof(DeviceRecord::PID), "product text as the record's");
static_assert(sizeof(ReaderIdentity::Revision) == sizeof(DeviceRecord::Revision), "revision text as the record's");

}  // namespace

int ReaderList(ReaderIdentity *list, int capacity)
{
    DeviceRecord *readers[kSelectionCapacity] = {};
    int found = 0;
    {
        // Enumeration reaches readers that slots hold (as in CT_open).
        const AllSlotsGuard all;
        SelectReaders(readers, kSelectionCapacity, &found);
    }
    for (int i = 0; i < found && list != nullptr && i < capacity; ++i) {
        ReaderIdentity &r = list[i];
        r.Number = i + 1;
        r.Drive = readers[i]->DriveLetter - '0';
        // The record's texts are terminated at their last byte.
        memcpy(r.Vendor, readers[i]->VID, sizeof r.Vendor);
        memcpy(r.Product, readers[i]->PID, sizeof r.Product);
        memcpy(r.Revision, readers[i]->Revision, sizeof r.Revision);
    }
    FreeDeviceList(readers, found);
    return found;
}

ExchangeResult ReaderReset(int slot, uint8_t *atr, int *atrLength)
{
    if (atrLength == nullptr)
        return RefusedResult();
    *atrLength = 0;
    const SlotGuard guard(slot);
    if (atr == nullptr || !IsOpen(slot))
        return RefusedResult();
    uint8_t length = 0;
    const ExchangeResult result = CardReset(slot, &length, atr);
    *atrLength = length;
    return result;
}

ExchangeResult ReaderExchange(int slot, const uint8_t *apdu, int apduLength, uint8_t *response, int *responseLength)
{
    if (responseLength == nullptr)
        return RefusedResult();
    *responseLength = 0;
    const SlotGuard guard(slot);
    if (apdu == nullptr || apduLength < 1 || apduLength > static_cast<int>(kTunnelBlockLength) || response == nullptr ||
        !IsOpen(slot))
        return RefusedResult();
    return CardExchange(slot, apduLength, apdu, responseLength, response);
}

ExchangeResult ReaderCheckPresence(int slot)
{
    const SlotGuard guard(slot);
    if (!IsOpen(slot))
        return RefusedResult();
    uint8_t reply[sizeof READER_ID_STRING] = {};
    const CommandResult command = SendReaderIdCommand(SlotAt(slot)->Record, reply, sizeof reply);
    if (command.Outcome != CommandOutcome::Done)
        return FailedBy(command);
    const ExchangeEnd end =
        IsReaderId(reply, command.BytesTransferred) ? ExchangeEnd::ReaderAnswered : ExchangeEnd::NotReader;
    return ExchangeResult{end, 0, ReportOf(command)};
}

bool ReaderDevicesFingerprint(uint64_t *value)
{
#if defined(_WIN32)
    (void)value;
    return false;
#else
    return platform::DrivesFingerprint(value);
#endif
}
