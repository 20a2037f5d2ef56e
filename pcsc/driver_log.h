// SPDX-License-Identifier: BSD-3-Clause
// The driver's messages go to pcscd's own log (log_msg, which pcscd exports
// to its drivers) at pcscd's levels, so -d/-i/-e and --foreground decide
// what shows and where. Messages name readers, entry points and outcomes;
// no card data (pcscd's -a shows APDUs itself) and never a key.
#ifndef TALVEN_PCSC_DRIVER_LOG_H
#define TALVEN_PCSC_DRIVER_LOG_H

// Only the log header: it defines no Win32 types, so files that use the
// platform layer may log too.
extern "C" {
#include <debuglog.h>
}

namespace pcsc {

enum class LogLevel {
    Debug = PCSC_LOG_DEBUG,
    Info = PCSC_LOG_INFO,
    Error = PCSC_LOG_ERROR,
    Critical = PCSC_LOG_CRITICAL
};

// Outside pcscd (no log_msg in the process) messages are dropped.
void Log(LogLevel level, const char *format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace pcsc

#endif
