// SPDX-License-Identifier: BSD-3-Clause
// The card-operation table on the simulated reader: a plain disk at drive 0,
// the reader with the demo card at drive 1.
#include "sim/card.h"
#include "sim/native_drives.h"
#include "sim/reader.h"
#include "sim/world.h"
#include "tests/native/card_ops_cases.h"
#include "tests/native/sim_fixture.h"

namespace test {

void CardOps::SetUp()
{
    static sim::World world;
    static std::unique_ptr<sim::ScopedDrives> drives;
    if (!drives) {
        world.Attach(0, std::make_shared<sim::Disk>());
        auto reader = std::make_shared<sim::Reader>();
        reader->InsertCard(sim::MakeDemoCard());
        world.Attach(1, reader);
        drives = std::make_unique<sim::ScopedDrives>(world);
        platform::SetMutexDirectory(PrivateMutexDirectory().c_str());
    }
    slot = CT_open("USB1", TALVEN_OPEN_MODE_SHARE, 0);
    ASSERT_EQ(slot, 1);
}

}  // namespace test
