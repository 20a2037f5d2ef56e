// SPDX-License-Identifier: BSD-3-Clause
// CT_open and friends in the built DLL, on simulated drives served through
// its patched import table.
#include <gtest/gtest.h>

#include "api/talven.h"
#include "tests/wine/harness/harness.h"

namespace {

using CtOpenFn = int(__stdcall *)(const char *, int, int);
using CtCloseFn = int(__stdcall *)(int);
using GetModeFn = int(__stdcall *)(int);
using SetModeFn = void(__stdcall *)(int, int);

class WineCtOpen : public ::testing::Test {
protected:
    void SetUp() override
    {
        talven = harness::LoadTalven();
        open = harness::Export<CtOpenFn>(talven, "CT_open");
        close = harness::Export<CtCloseFn>(talven, "CT_close");
        getMode = harness::Export<GetModeFn>(talven, "GetUsbOpenMode");
        setMode = harness::Export<SetModeFn>(talven, "SetUsbOpenMode");
        ASSERT_TRUE(open && close && getMode && setMode);
    }
    HMODULE talven = nullptr;
    CtOpenFn open = nullptr;
    CtCloseFn close = nullptr;
    GetModeFn getMode = nullptr;
    SetModeFn setMode = nullptr;
};

TEST_F(WineCtOpen, FindsReadersAmongDisksOnSimulatedDrives)
{
    sim::World world;
    world.Attach(0, std::make_shared<sim::Disk>());
    world.Attach(2, std::make_shared<sim::Reader>());
    world.Attach(5, std::make_shared<sim::Disk>());
    auto second = std::make_shared<sim::Reader>();
    world.Attach(7, second);
    harness::DriveHooks hooks(talven, world);
    ASSERT_TRUE(hooks.Installed());

    EXPECT_EQ(open("usb2", 1, 0), 2);
    EXPECT_EQ(hooks.Server().OpenCount(), 1);  // only the kept reader stays open
    EXPECT_EQ(getMode(2), 1);
    setMode(2, 0);
    EXPECT_EQ(getMode(2), 2);
    EXPECT_EQ(open("USB3", 1, 0), -1);  // two readers only
    EXPECT_EQ(hooks.Server().OpenCount(), 1);
    // The kept record is the second reader: its identity command was sent.
    bool identified = false;
    for (const auto &c : second->Log())
        identified |= !c.cdb.empty() && c.cdb[0] == 0xEE;
    EXPECT_TRUE(identified);
    EXPECT_EQ(close(2), 0);
    EXPECT_EQ(getMode(2), 16);
    EXPECT_EQ(hooks.Server().OpenCount(), 0);
    EXPECT_EQ(hooks.RefusedDeviceOpens(), 0);
}

TEST_F(WineCtOpen, WithoutAServerNoDriveOpens) { EXPECT_EQ(open("USB1", 1, 0), -1); }

}  // namespace
