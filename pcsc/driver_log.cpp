// SPDX-License-Identifier: BSD-3-Clause
#include "pcsc/driver_log.h"

#include <stdarg.h>
#include <stdio.h>

// Weak, so the driver also loads into a process without pcscd's log.
extern "C" void log_msg(const int priority, const char *fmt, ...) __attribute__((weak));

namespace pcsc {

void Log(LogLevel level, const char *format, ...)
{
    if (log_msg == nullptr)
        return;
    char text[256];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);  // NOLINT(clang-analyzer-valist.Uninitialized): va_start above
    va_end(args);
    log_msg(static_cast<int>(level), "talven: %s", text);
}

}  // namespace pcsc
