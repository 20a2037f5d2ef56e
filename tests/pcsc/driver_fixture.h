// SPDX-License-Identifier: BSD-3-Clause
// A simulated machine for the driver's tests, kept apart from the platform
// layer's headers (their Win32 types clash with pcsc-lite's): a World served
// as the drives, a private marker directory, Sleep recorded instead of
// waited, and every drive handle checked closed at the end.
#ifndef TALVEN_TESTS_PCSC_DRIVER_FIXTURE_H
#define TALVEN_TESTS_PCSC_DRIVER_FIXTURE_H

#include <gtest/gtest.h>

#include <memory>

#include "sim/world.h"

namespace pcsctest {

class DriverFixture : public ::testing::Test {
protected:
    DriverFixture();
    ~DriverFixture() override;
    void SetUp() override;
    void TearDown() override;

    std::shared_ptr<sim::Reader> AddReader(unsigned drive);
    void AddDisk(unsigned drive);
    // Drive opens so far: each search for readers opens every drive.
    int DriveOpens() const;

    sim::World world;

private:
    struct Drives;
    std::unique_ptr<Drives> drives_;
};

}  // namespace pcsctest

#endif
