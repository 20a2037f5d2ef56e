// SPDX-License-Identifier: BSD-3-Clause
#include "tests/native/sim_fixture.h"

#include <stdlib.h>

#include <cstdlib>
#include <mutex>

#if __has_include(<valgrind/valgrind.h>)
#  include <valgrind/valgrind.h>
#  define TALVEN_ON_VALGRIND() (RUNNING_ON_VALGRIND != 0)
#else
#  define TALVEN_ON_VALGRIND() false
#endif

#include "tests/native/scratch_dir.h"
#include "transport/trace.h"

namespace test {
namespace {

std::mutex g_lock;
std::vector<std::string> g_traces;
std::vector<unsigned> g_sleeps;

void RecordTrace(const char *text)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_traces.emplace_back(text);
}

void RecordSleep(DWORD milliseconds)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_sleeps.push_back(milliseconds);
}

}  // namespace

const std::string &PrivateMutexDirectory()
{
    static const std::string dir = [] {
        const std::string made = MakeScratchDirectory("talven-test");
        return made.empty() ? std::string("/tmp/talven-test-fallback") : made;
    }();
    return dir;
}

std::vector<std::string> Traces()
{
    std::lock_guard<std::mutex> guard(g_lock);
    return g_traces;
}

void ClearTraces()
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_traces.clear();
}

int RepeatCount(const char *override, int normal, int underValgrind)
{
    if (const char *text = std::getenv(override))
        return std::atoi(text);
    return TALVEN_ON_VALGRIND() ? underValgrind : normal;
}

std::vector<unsigned> Sleeps()
{
    std::lock_guard<std::mutex> guard(g_lock);
    return g_sleeps;
}

void SimFixture::SetUp()
{
    platform::SetMutexDirectory(PrivateMutexDirectory().c_str());
    drives = std::make_unique<sim::ScopedDrives>(world);
    SetTraceSink(RecordTrace);
    platform::SetSleepHook(RecordSleep);
    {
        std::lock_guard<std::mutex> guard(g_lock);
        g_traces.clear();
        g_sleeps.clear();
    }
}

void SimFixture::TearDown()
{
    for (int slot = 0; slot < 20; ++slot)
        CT_close(slot);
    EXPECT_EQ(drives->Drives().OpenCount(), 0) << "a drive handle was left open";
    drives.reset();
    SetTraceSink(nullptr);
    platform::SetSleepHook(nullptr);
}

std::shared_ptr<sim::Reader> SimFixture::AddReader(unsigned drive)
{
    auto reader = std::make_shared<sim::Reader>();
    world.Attach(drive, reader);
    return reader;
}

std::shared_ptr<sim::Disk> SimFixture::AddDisk(unsigned drive)
{
    auto disk = std::make_shared<sim::Disk>();
    world.Attach(drive, disk);
    return disk;
}

}  // namespace test
