// SPDX-License-Identifier: BSD-3-Clause
// Every native program that links the simulator (the tests, fuzzers and
// benchmarks, the command-line program) starts with no drives at all, so
// none of them reaches a device of the machine it runs on unless it installs
// a provider itself. The link pulls this file in by its symbol.
#include "platform/posix/control.h"

extern "C" const int talven_sim_no_system_drives = 1;

namespace {

struct NoSystemDrives {
    NoSystemDrives() { platform::SetDriveProvider(nullptr); }
};

const NoSystemDrives g_noSystemDrives;

}  // namespace
