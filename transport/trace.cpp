// SPDX-License-Identifier: BSD-3-Clause
#include "transport/trace.h"

#if defined(TALVEN_TRACE_CAPTURE)
#  include <atomic>
#  include <cstdarg>
#  include <cstdio>

namespace {
std::atomic<TraceSink> g_sink{nullptr};
}

void SetTraceSink(TraceSink sink) { g_sink.store(sink); }

void TraceMessage(const char *format, ...)
{
    const TraceSink sink = g_sink.load();
    if (sink == nullptr)
        return;
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);  // NOLINT(clang-analyzer-valist.Uninitialized): va_start above
    va_end(args);
    sink(text);
}
#else
void TraceMessage(const char *, ...) {}
#endif
