// SPDX-License-Identifier: BSD-3-Clause
// The native program's table: the linked library, and through the inward
// reader interface the readers' INQUIRY texts and the SCSI commands sent
// (the DLL has no export for either).
#include "reader/reader_api.h"
#include "tools/system_drives.h"
#include "transport/device_record.h"
#include "tools/talven_api.h"

namespace tool {
namespace {

// The n-th reader of the same selection CT_open makes.
bool NativeDetails(int number, ReaderDetails *out)
{
    ReaderIdentity readers[kReaderMaxNumber];
    const int found = ReaderList(readers, kReaderMaxNumber);
    if (number < 1 || number > found || number > kReaderMaxNumber)
        return false;
    const ReaderIdentity &r = readers[number - 1];
    out->vendor = r.Vendor;
    out->product = r.Product;
    out->revision = r.Revision;
    out->node = SystemDriveNode(r.Drive);
    out->drive = r.Drive;
    return true;
}

const char *OutcomeText(const CommandResult &r)
{
    switch (r.Outcome) {
    case CommandOutcome::Done: return "done";
    case CommandOutcome::CheckCondition: return "check condition";
    case CommandOutcome::DeviceStatus:
        switch (r.ScsiStatus) {
        case kScsiStatusBusy: return "status BUSY";
        case kScsiStatusReservationConflict: return "status RESERVATION CONFLICT";
        case kScsiStatusTaskSetFull: return "status TASK SET FULL";
        case kScsiStatusCheckCondition: return "check condition without sense";
        default: return "status other than GOOD";
        }
    case CommandOutcome::TransportError: return "transport error";
    case CommandOutcome::TimedOut: return "timed out";
    case CommandOutcome::NotSent: break;
    }
    switch (r.Reason) {
    case NotSentReason::BadRequest: return "not sent (bad request)";
    case NotSentReason::NoDevice: return "not sent (no device)";
    case NotSentReason::NoLibrary: return "not sent (no support library)";
    case NotSentReason::NoResources: return "not sent (no resources)";
    case NotSentReason::SystemRefused: return "not sent (refused by the system)";
    default: return "not sent";
    }
}

// The program's observer, called with the reader's record of each command.
ScsiObserver g_watcher = nullptr;

void Relay(const ScsiCommandSeen &seen, void *)
{
    const ScsiObserver watcher = g_watcher;
    if (watcher == nullptr)
        return;
    ScsiRecord r;
    r.cdb = seen.Cdb;
    r.cdbLength = seen.CdbLength > 0 ? static_cast<size_t>(seen.CdbLength) : 0;
    r.dataIn = seen.Direction == kDirectionIn;
    r.dataLength = seen.DataLength;
    r.transferred = seen.Result.BytesTransferred;
    r.outcome = OutcomeText(seen.Result);
    if (seen.Result.Outcome == CommandOutcome::CheckCondition) {
        r.senseKey = seen.Result.SenseKey;
        r.asc = seen.Result.Asc;
        r.ascq = seen.Result.Ascq;
    }
    r.milliseconds = seen.DurationMicroseconds / 1000.0;
    watcher(r);
}

void NativeWatchScsi(ScsiObserver observer)
{
    g_watcher = observer;
    SetScsiObserver(observer != nullptr ? &Relay : nullptr, nullptr);
}

} // namespace

TalvenApi NativeApi()
{
    TalvenApi a;
#define TALVEN_API_LINKED(name, arguments) a.name = &::name;
    TALVEN_EXPORTS(TALVEN_API_LINKED)
#undef TALVEN_API_LINKED
    a.Details = &NativeDetails;
    a.AccessProblem = &SystemDrivesAccessProblem;
    a.WatchScsi = &NativeWatchScsi;
    a.WatchShortAnswers = &SetShortAnswerObserver;
    return a;
}

} // namespace tool
