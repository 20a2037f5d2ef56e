#include <cstdio>
#include <cstdlib>

#include "tests/wine/harness/harness.h"

namespace harness {
namespace {
std::string g_path;
}

void SetTalvenPath(const char *unixOrWindowsPath)
{
    std::string p(unixOrWindowsPath);
    if (!p.empty() && p[0] == '/')
        p = "Z:" + p;   // Wine maps the host's root to drive Z:
    for (char &c : p) {
        if (c == '/')
            c = '\\';
    }
    g_path = p;
}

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

} // namespace harness
