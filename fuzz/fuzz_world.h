// SPDX-License-Identifier: BSD-3-Clause
// What every fuzz target over the reader shares: Sleep replaced (the pause
// after a failed send would starve the fuzzer), lock files in a directory of
// the run's own, the simulated drives installed, and a check that aborts
// with a message so the fuzzer records the input.
#ifndef TALVEN_FUZZ_FUZZ_WORLD_H
#define TALVEN_FUZZ_FUZZ_WORLD_H

#include <memory>

#include "sim/world.h"

namespace fuzz {

// Made once per process; the world's devices are the caller's to attach.
sim::World &World();

// Removes the lock files of markers no one holds (names pile up otherwise).
void ClearMutexDirectory();

// Drive handles open now.
int OpenDrives();

// Sleep calls so far (recorded, not waited).
unsigned Pauses();

[[noreturn]] void Fail(const char *what);
inline void Check(bool ok, const char *what)
{
    if (!ok)
        Fail(what);
}

}  // namespace fuzz

#endif
