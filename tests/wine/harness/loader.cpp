// SPDX-License-Identifier: BSD-3-Clause
#include <cstdio>
#include <cstdlib>

#include "tests/wine/harness/harness.h"

namespace harness {
namespace {
std::string g_path;
}

std::string WindowsPath(std::string path)
{
    if (!path.empty() && path[0] == '/')
        path = "Z:" + path;  // Wine maps the host's root to drive Z:
    for (char &c : path) {
        if (c == '/')
            c = '\\';
    }
    return path;
}

void SetTalvenPath(const char *unixOrWindowsPath) { g_path = WindowsPath(unixOrWindowsPath); }

const std::string &TalvenPath() { return g_path; }

HMODULE LoadTalven()
{
    static HMODULE module = [] {
        HMODULE m = LoadLibraryA(g_path.c_str());
        if (m == nullptr) {
            std::fprintf(stderr, "cannot load %s (error %lu)\n", g_path.c_str(), GetLastError());
            std::exit(3);
        }
        if (!InstallDriveHooks(m)) {
            std::fprintf(stderr, "cannot hook the drive functions of %s\n", g_path.c_str());
            std::exit(3);
        }
        return m;
    }();
    return module;
}

}  // namespace harness
