// SPDX-License-Identifier: BSD-3-Clause
#include "crypto/ct_public.h"

#include <atomic>

namespace {

std::atomic<CtPublicHook> g_hook{nullptr};

}  // namespace

void CtSetPublicHook(CtPublicHook hook) { g_hook.store(hook, std::memory_order_relaxed); }

CtPublicHook CtGetPublicHook() { return g_hook.load(std::memory_order_relaxed); }
