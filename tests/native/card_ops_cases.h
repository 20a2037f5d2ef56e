// SPDX-License-Identifier: BSD-3-Clause
// Card operations on a reader holding the demo card, as one table of cases
// run through the exports. The same cases run on the simulated reader
// (card_ops_test) and, in the qemu guest, on the USB reader reached through
// the Linux drives (card_ops_real_test): only the environment differs.
#ifndef TALVEN_TESTS_NATIVE_CARD_OPS_CASES_H
#define TALVEN_TESTS_NATIVE_CARD_OPS_CASES_H

#include <gtest/gtest.h>

namespace test {

// Made by the program: opens reader USB1 in share mode before each case and
// closes it after.
class CardOps : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    int slot = -1;
};

}  // namespace test

#endif
