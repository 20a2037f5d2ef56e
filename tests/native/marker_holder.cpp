// SPDX-License-Identifier: BSD-3-Clause
// Helper process for the marker tests: opens a reader on a simulated drive
// with the given mode, prints the result, and keeps the slot open until its
// standard input closes.
//   marker_holder MUTEX_DIR NAME MODE
#include <cstdio>
#include <cstdlib>

#include "api/talven.h"
#include "platform/posix/control.h"
#include "sim/native_drives.h"

int main(int argc, char **argv)
{
    if (argc != 4)
        return 2;
    platform::SetMutexDirectory(argv[1]);
    sim::World world;
    world.Attach(0, std::make_shared<sim::Reader>());
    sim::ScopedDrives drives(world);
    const int slot = CT_open(argv[2], std::atoi(argv[3]), 0);
    std::printf("%d\n", slot);
    std::fflush(stdout);
    while (std::getchar() != EOF) {
    }
    CT_close(slot);
    return 0;
}
