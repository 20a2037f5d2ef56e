// SPDX-License-Identifier: BSD-3-Clause
#include "reader/short_answers.h"

#include <atomic>

#include "reader/reader_api.h"

namespace {
std::atomic<ShortAnswerObserver> g_observer{nullptr};
std::atomic<void *> g_context{nullptr};
}  // namespace

void SetShortAnswerObserver(ShortAnswerObserver observer, void *context)
{
    g_context.store(context);
    g_observer.store(observer);
}

void NotifyShortAnswer(int slot, unsigned announced, unsigned delivered)
{
    const ShortAnswerObserver observer = g_observer.load();
    if (observer != nullptr)
        observer(slot, announced, delivered, g_context.load());
}
