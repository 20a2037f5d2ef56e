// SPDX-License-Identifier: BSD-3-Clause
#include "pcsc/reader_port.h"

#include <string.h>

#include "pcsc/driver_log.h"
#include "reader/reader_api.h"

namespace pcsc {
namespace {

static_assert(kMaxTunnelResponse + 1 == kReaderAnswerRoom, "the tunnel's answer and its terminator");
static_assert(kReaderMaxNumber == 19, "talven:USB1 .. talven:USB19");

PortEnd EndOf(ExchangeEnd end)
{
    switch (end) {
    case ExchangeEnd::CardAnswered: return PortEnd::Answered;
    case ExchangeEnd::DeviceGone:
    case ExchangeEnd::CommandNotSent: return PortEnd::ReaderGone;
    case ExchangeEnd::TimedOut: return PortEnd::TimedOut;
    case ExchangeEnd::Refused: return PortEnd::Refused;
    default: return PortEnd::ReaderFailed;
    }
}

PortAnswer AnswerOf(int slot, const ExchangeResult &result, const uint8_t *data, int length)
{
    PortAnswer a{};
    a.End = EndOf(result.End);
    if (a.End != PortEnd::Answered)
        return a;
    // Taken as announced (some firmware reports its residue wrongly), but told.
    if (result.ShortAnswer)
        Log(LogLevel::Error, "reader %d delivered %u of the %u response bytes it announced; the rest read as zeros",
            slot, static_cast<unsigned>(result.Delivered), static_cast<unsigned>(result.Announced));
    a.StatusWord = result.StatusWord;
    if (length > 0 && static_cast<size_t>(length) <= kMaxTunnelResponse) {
        a.Length = static_cast<size_t>(length);
        memcpy(a.Data, data, a.Length);
    }
    return a;
}

void FillIdentity(int number, PortIdentity *identity)
{
    memset(identity, 0, sizeof *identity);
    identity->Drive = -1;
    ReaderIdentity list[kReaderMaxNumber] = {};
    const int found = ReaderList(list, kReaderMaxNumber);
    if (number < 1 || number > found || number > kReaderMaxNumber)
        return;
    const ReaderIdentity &r = list[number - 1];
    memcpy(identity->Vendor, r.Vendor, sizeof identity->Vendor);
    memcpy(identity->Product, r.Product, sizeof identity->Product);
    memcpy(identity->Revision, r.Revision, sizeof identity->Revision);
    identity->Vendor[sizeof identity->Vendor - 1] = '\0';
    identity->Product[sizeof identity->Product - 1] = '\0';
    identity->Revision[sizeof identity->Revision - 1] = '\0';
    identity->Drive = r.Drive;
}

}  // namespace

OpenOutcome OpenReader(int number, int *slot, PortIdentity *identity)
{
    const OpenResult opened = ReaderOpen(number, READER_MODE_SHARE);
    *slot = opened.Slot;
    switch (opened.End) {
    case ::OpenEnd::Opened: FillIdentity(number, identity); return OpenOutcome::Opened;
    case ::OpenEnd::Busy: return OpenOutcome::HeldElsewhere;
    case ::OpenEnd::MarkerFailed: return OpenOutcome::MarkerFailed;
    default: return OpenOutcome::NoSuchReader;
    }
}

const char *MarkerProblem() { return ReaderMarkerProblem(); }

void CloseReader(int slot) { ReaderClose(slot); }

bool ReopenReader(int number, int slot)
{
    const OpenResult opened = ReaderOpen(number, READER_MODE_SHARE);
    if (opened.End == ::OpenEnd::Opened && opened.Slot == slot)
        return true;
    if (opened.End == ::OpenEnd::Opened)
        ReaderClose(opened.Slot);
    return false;
}

bool DevicesFingerprint(uint64_t *value) { return ReaderDevicesFingerprint(value); }

PortAnswer ResetCard(int slot)
{
    uint8_t atr[kReaderAnswerRoom] = {};
    int length = 0;
    const ExchangeResult result = ReaderReset(slot, atr, &length);
    return AnswerOf(slot, result, atr, length);
}

PortAnswer Exchange(int slot, const uint8_t *apdu, size_t length)
{
    uint8_t response[kReaderAnswerRoom] = {};
    int responseLength = 0;
    const ExchangeResult result = ReaderExchange(slot, apdu, static_cast<int>(length), response, &responseLength);
    return AnswerOf(slot, result, response, responseLength);
}

Presence CheckReader(int slot)
{
    switch (ReaderCheckPresence(slot).End) {
    case ExchangeEnd::ReaderAnswered: return Presence::Answers;
    case ExchangeEnd::DeviceGone:
    case ExchangeEnd::CommandNotSent:
    case ExchangeEnd::NotReader:
    case ExchangeEnd::Refused: return Presence::Gone;
    default: return Presence::Failing;
    }
}

}  // namespace pcsc
