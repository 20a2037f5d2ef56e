// SPDX-License-Identifier: BSD-3-Clause
// Scratch folders of tests and fuzz targets: made under $TMPDIR, which ctest
// and scripts/test-all.sh point into the build tree, so that a run leaves
// nothing in /tmp; /tmp when TMPDIR is not set.
#ifndef TALVEN_TESTS_NATIVE_SCRATCH_DIR_H
#define TALVEN_TESTS_NATIVE_SCRATCH_DIR_H

#include <stdlib.h>

#include <string>

// A new folder NAME-XXXXXX, or "" when it could not be made.
inline std::string MakeScratchDirectory(const char *name)
{
    const char *tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/" + name + "-XXXXXX";
    return mkdtemp(&pattern[0]) != nullptr ? pattern : std::string();
}

#endif
