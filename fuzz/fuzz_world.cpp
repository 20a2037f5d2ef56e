// SPDX-License-Identifier: BSD-3-Clause
#include "fuzz/fuzz_world.h"

#include <dirent.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/posix/control.h"
#include "sim/native_drives.h"
#include "tests/native/scratch_dir.h"

namespace fuzz {

namespace {

std::atomic<unsigned> g_pauses{0};
void CountPause(DWORD) { ++g_pauses; }

struct Setup {
    Setup() : drives(world)
    {
        directory = MakeScratchDirectory("talven-fuzz");
        if (directory.empty())
            directory = "/tmp/talven-fuzz";
        platform::SetMutexDirectory(directory.c_str());
        platform::SetSleepHook(CountPause);
    }
    ~Setup()
    {
        ClearMutexDirectory();
        rmdir(directory.c_str());
    }
    sim::World world;
    sim::ScopedDrives drives;
    std::string directory;
};

Setup &TheSetup()
{
    static Setup setup;
    return setup;
}

}  // namespace

sim::World &World() { return TheSetup().world; }

void ClearMutexDirectory()
{
    const std::string &dir = TheSetup().directory;
    DIR *d = opendir(dir.c_str());
    if (d == nullptr)
        return;
    while (dirent *entry = readdir(d)) {
        if (entry->d_name[0] == 'm')  // lock files; the guard file stays
            unlink((dir + "/" + entry->d_name).c_str());
    }
    closedir(d);
}

int OpenDrives() { return TheSetup().drives.Drives().OpenCount(); }

unsigned Pauses() { return g_pauses.load(); }

void Fail(const char *what)
{
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

}  // namespace fuzz
