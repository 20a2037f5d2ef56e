// SPDX-License-Identifier: BSD-3-Clause
// The card-operation table on a real reader with the demo card (the USB
// reader of the qemu guest), through the Linux drives. Skipped unless
// TALVEN_REAL_READER=1: it sends vendor commands to the first USB disk.
#include <cstdlib>
#include <cstring>

#include "platform/linux/sg_drives.h"
#include "platform/posix/control.h"
#include "tests/native/card_ops_cases.h"

#include "api/talven.h"

namespace test {

void CardOps::SetUp()
{
    const char *real = std::getenv("TALVEN_REAL_READER");
    if (real == nullptr || std::strcmp(real, "1") != 0)
        GTEST_SKIP() << "TALVEN_REAL_READER=1 is not set";
    static platform::linux_sg::SgDriveProvider provider;
    platform::SetDriveProvider(&provider);
    slot = CT_open("USB1", TALVEN_OPEN_MODE_SHARE, 0);
    ASSERT_EQ(slot, 1) << "no reader USB1";
}

}  // namespace test
