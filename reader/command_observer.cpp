// SPDX-License-Identifier: BSD-3-Clause
// The inward API's observer of SCSI commands, over the transport's.
#include "reader/reader_api.h"

#if defined(TALVEN_TRACE_CAPTURE)
#  include <atomic>

#  include "reader/command_report.h"
#  include "transport/device_record.h"
#  include "transport/scsi_observer.h"

namespace {

std::atomic<CommandObserver> g_observer{nullptr};
std::atomic<void *> g_context{nullptr};

void Relay(const ScsiCommandSeen &seen, void *)
{
    const CommandObserver observer = g_observer.load();
    if (observer == nullptr)
        return;
    const CommandSeen command{seen.Cdb,        seen.CdbLength,        seen.Direction == kDirectionIn,
                              seen.DataLength, ReportOf(seen.Result), seen.DurationMicroseconds};
    observer(command, g_context.load());
}

}  // namespace

void SetCommandObserver(CommandObserver observer, void *context)
{
    g_context.store(context);
    g_observer.store(observer);
    SetScsiObserver(observer != nullptr ? &Relay : nullptr, nullptr);
}
#endif
