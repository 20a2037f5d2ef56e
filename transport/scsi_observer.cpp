// SPDX-License-Identifier: BSD-3-Clause
#include "transport/scsi_observer.h"

#if defined(TALVEN_TRACE_CAPTURE)
#  include <atomic>

namespace {
std::atomic<ScsiObserver> g_observer{nullptr};
std::atomic<void *> g_context{nullptr};
}  // namespace

void SetScsiObserver(ScsiObserver observer, void *context)
{
    g_context.store(context);
    g_observer.store(observer);
}

bool ScsiObserverSet() { return g_observer.load() != nullptr; }

void NotifyScsiObserver(const ScsiCommandSeen &command)
{
    const ScsiObserver observer = g_observer.load();
    if (observer != nullptr)
        observer(command, g_context.load());
}
#endif
