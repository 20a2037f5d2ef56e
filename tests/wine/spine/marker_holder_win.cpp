// SPDX-License-Identifier: BSD-3-Clause
// Second process for the marker test: opens USB1 on a simulated reader with
// the given mode, prints the result, and holds the slot until its standard
// input closes.   marker_holder_win TALVEN_DLL NAME MODE
#include <cstdio>
#include <cstdlib>

#include "tests/wine/harness/harness.h"

namespace harness {
void SetTalvenPath(const char *path);
}

int main(int argc, char **argv)
{
    if (argc != 4)
        return 2;
    harness::SetTalvenPath(argv[1]);
    HMODULE talven = harness::LoadTalven();
    sim::World world;
    world.Attach(0, std::make_shared<sim::Reader>());
    harness::DriveHooks hooks(talven, world);
    auto open = harness::Export<int(__stdcall *)(const char *, int, int)>(talven, "CT_open");
    auto close = harness::Export<int(__stdcall *)(int)>(talven, "CT_close");
    const int slot = open(argv[2], std::atoi(argv[3]), 0);
    std::printf("%d\n", slot);
    std::fflush(stdout);
    while (std::getchar() != EOF) {
    }
    close(slot);
    return 0;
}
