// SPDX-License-Identifier: BSD-3-Clause
#include "tests/pcsc/driver_fixture.h"

#include "platform/posix/control.h"
#include "sim/native_drives.h"
#include "tests/native/sim_fixture.h"

namespace pcsctest {

struct DriverFixture::Drives {
    explicit Drives(sim::World &world) : scoped(world) {}
    sim::ScopedDrives scoped;
};

namespace {

void NoWait(DWORD) {}

}  // namespace

DriverFixture::DriverFixture() = default;
DriverFixture::~DriverFixture() = default;

void DriverFixture::SetUp()
{
    platform::SetMutexDirectory(test::PrivateMutexDirectory().c_str());
    platform::SetSleepHook(NoWait);
    drives_ = std::make_unique<Drives>(world);
}

void DriverFixture::TearDown()
{
    EXPECT_EQ(drives_->scoped.Drives().OpenCount(), 0) << "a drive handle was left open";
    drives_.reset();
    platform::SetSleepHook(nullptr);
}

std::shared_ptr<sim::Reader> DriverFixture::AddReader(unsigned drive)
{
    auto reader = std::make_shared<sim::Reader>();
    world.Attach(drive, reader);
    return reader;
}

int DriverFixture::DriveOpens() const { return drives_->scoped.Drives().TotalOpens(); }

void DriverFixture::AddDisk(unsigned drive) { world.Attach(drive, std::make_shared<sim::Disk>()); }

}  // namespace pcsctest
