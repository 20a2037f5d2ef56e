// SPDX-License-Identifier: BSD-3-Clause
// main() of every Wine test program: PROGRAM TALVEN_DLL_PATH [gtest flags].
#include <gtest/gtest.h>

#include <cstdio>

namespace harness {
void SetTalvenPath(const char *path);
}

int main(int argc, char **argv)
{
    testing::InitGoogleTest(&argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s TALVEN.dll [gtest flags]\n", argv[0]);
        return 2;
    }
    harness::SetTalvenPath(argv[1]);
    return RUN_ALL_TESTS();
}
