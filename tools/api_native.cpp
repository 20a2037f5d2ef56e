// SPDX-License-Identifier: BSD-3-Clause
// The native program's table: the linked library, and through the inward
// reader interface the readers' INQUIRY texts and the SCSI commands sent
// (the DLL has no export for either).
#include "reader/reader_api.h"
#include "tools/system_drives.h"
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

// The program's observer, called with the reader's record of each command.
ScsiObserver g_watcher = nullptr;

void Relay(const CommandSeen &seen, void *)
{
    const ScsiObserver watcher = g_watcher;
    if (watcher == nullptr)
        return;
    ScsiRecord r;
    r.cdb = seen.Cdb;
    r.cdbLength = seen.CdbLength > 0 ? static_cast<size_t>(seen.CdbLength) : 0;
    r.dataIn = seen.DataIn;
    r.dataLength = seen.DataLength;
    r.transferred = seen.Report.Transferred;
    r.outcome = seen.Report.Outcome;
    r.senseKey = seen.Report.SenseKey;
    r.asc = seen.Report.Asc;
    r.ascq = seen.Report.Ascq;
    r.milliseconds = seen.DurationMicroseconds / 1000.0;
    watcher(r);
}

void NativeWatchScsi(ScsiObserver observer)
{
    g_watcher = observer;
    SetCommandObserver(observer != nullptr ? &Relay : nullptr, nullptr);
}

}  // namespace

TalvenApi NativeApi()
{
    TalvenApi a;
#define TALVEN_API_LINKED(name, arguments) a.name = &::name;
    TALVEN_EXPORTS(TALVEN_API_LINKED)
#undef TALVEN_API_LINKED
    a.Details = &NativeDetails;
    a.AccessProblem = &SystemDrivesAccessProblem;
    a.MarkerProblem = [] { return std::string(ReaderMarkerProblem()); };
    a.WatchScsi = &NativeWatchScsi;
    a.WatchShortAnswers = &SetShortAnswerObserver;
    return a;
}

}  // namespace tool
