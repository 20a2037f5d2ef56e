// SPDX-License-Identifier: BSD-3-Clause
// On the NT family the library writes and loads no support library.
#include <gtest/gtest.h>

#include "tests/wine/support/support_wine.h"

namespace {

using namespace support;

TEST(NtFamily, WritesAndLoadsNoSupportLibrary)
{
    const char *names[] = {"DeviceIF.DLL", "WNASPI32.DLL"};
    const std::string dirs[] = {SystemDirectory(), WindowsDirectory(), CurrentDirectory()};
    std::vector<std::vector<unsigned char>> before;
    for (const std::string &dir : dirs) {
        for (const char *name : names) {
            const std::string path = dir + "\\" + name;
            // The prefix keeps its own system-directory wnaspi32.dll: it must stay as it is.
            if (dir != dirs[0] || std::string(name) == "DeviceIF.DLL") {
                ASSERT_TRUE(Remove(path)) << path;
            }
            before.push_back(ReadBytes(path));
        }
    }
    Talven talven(TestDll());
    for (const char *name : names)
        EXPECT_EQ(GetModuleHandleA(name), nullptr) << name;
    size_t i = 0;
    for (const std::string &dir : dirs) {
        for (const char *name : names) {
            const std::string path = dir + "\\" + name;
            EXPECT_EQ(ReadBytes(path), before[i++]) << path;
            if (dir != dirs[0] || std::string(name) == "DeviceIF.DLL") {
                EXPECT_FALSE(Exists(path)) << path;
            }
        }
    }
}

}  // namespace
