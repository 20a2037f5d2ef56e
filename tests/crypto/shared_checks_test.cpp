// SPDX-License-Identifier: BSD-3-Clause
// The checks shared with the Wine program, on the native library.
#include <gtest/gtest.h>

#include "tests/crypto/native_api.h"

namespace {

using crypto_checks::NamedGroup;

class SharedCryptoChecks : public ::testing::TestWithParam<NamedGroup> {};

TEST_P(SharedCryptoChecks, Pass)
{
    crypto_checks::Checker checker{[](void *, const char *message) { ADD_FAILURE() << message; }, nullptr};
    GetParam().run(NativeCryptoApi(), checker);
    EXPECT_EQ(checker.failures, 0);
}

INSTANTIATE_TEST_SUITE_P(Groups, SharedCryptoChecks, ::testing::ValuesIn(crypto_checks::kGroups),
                         [](const ::testing::TestParamInfo<NamedGroup> &info) { return info.param.name; });

}  // namespace
