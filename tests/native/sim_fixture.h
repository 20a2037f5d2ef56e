// SPDX-License-Identifier: BSD-3-Clause
// A simulated machine for native tests: a World served as the physical
// drives, a private lock directory for named mutexes, a recording Sleep and
// trace sink, and every reader slot closed afterwards.
#ifndef TALVEN_TESTS_NATIVE_SIM_FIXTURE_H
#define TALVEN_TESTS_NATIVE_SIM_FIXTURE_H

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "api/talven.h"
#include "platform/posix/control.h"
#include "sim/native_drives.h"
#include "sim/world.h"

namespace test {

// A lock directory of this process's own, made once.
const std::string &PrivateMutexDirectory();

// Texts that reached TraceMessage since the last ClearTraces().
std::vector<std::string> Traces();
void ClearTraces();

// How often to repeat a heavy test: the value of the environment variable
// `override` when set, else `underValgrind` under valgrind (which runs one
// thread at a time), else `normal`.
int RepeatCount(const char *override, int normal, int underValgrind);

// Sleep calls recorded instead of waited (milliseconds each).
std::vector<unsigned> Sleeps();

class SimFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::shared_ptr<sim::Reader> AddReader(unsigned drive);
    std::shared_ptr<sim::Disk> AddDisk(unsigned drive);

    sim::World world;
    std::unique_ptr<sim::ScopedDrives> drives;
};

}  // namespace test

#endif
