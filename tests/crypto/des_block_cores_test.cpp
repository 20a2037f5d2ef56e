// SPDX-License-Identifier: BSD-3-Clause
// Every block core this processor runs, forced: the shared checks, the MACs
// against OpenSSL's DES-CBC and the block-wise ECB lengths against OpenSSL.
#include <gtest/gtest.h>

#include <random>

#include "crypto/des_bitslice.h"
#include "crypto/des_block_core.h"
#include "tests/crypto/native_api.h"
#include "tests/crypto/openssl_ref.h"

namespace {

using crypto_checks::Bytes;
using crypto_checks::ToHex;

class DesEachBlockCore : public ::testing::TestWithParam<DesBlockCore> {
protected:
    void SetUp() override
    {
        if (!DesForceBlockCore(GetParam()))
            GTEST_SKIP() << "processor cannot run " << DesBlockCoreName(GetParam());
    }
    void TearDown() override { DesClearForcedBlockCore(); }

    std::mt19937 rng{0xB10Cu + unsigned(GetParam())};
    Bytes Random(size_t n)
    {
        Bytes b(n);
        for (auto &x : b)
            x = uint8_t(rng());
        return b;
    }
};

TEST_P(DesEachBlockCore, SharedChecks)
{
    ASSERT_EQ(DesActiveBlockCore(), GetParam());
    for (const crypto_checks::NamedGroup &group : crypto_checks::kGroups) {
        crypto_checks::Checker checker{[](void *, const char *message) { ADD_FAILURE() << message; }, nullptr};
        group.run(NativeCryptoApi(), checker);
        EXPECT_EQ(checker.failures, 0) << group.name;
    }
}

TEST_P(DesEachBlockCore, MacsMatchDesCbc)
{
    for (int trial = 0; trial < 120; ++trial) {
        const size_t n = trial <= 40 ? size_t(trial) : rng() % 1025;
        Bytes key = Random(16), iv = Random(8), data = Random(n), padded = data;
        padded.push_back(0x80);
        while (padded.size() % 8)
            padded.push_back(0);
        const Bytes chain = openssl_ref::DesCbc(key.data(), iv.data(), padded);
        const Bytes h(chain.end() - 8, chain.end());
        uint8_t mac[4];
        ASSERT_EQ(SingleMAC(key.data(), iv.data(), int(n), data.data(), mac), 0);
        EXPECT_EQ(ToHex(mac, 4), ToHex(h.data(), 4)) << "single, length " << n;
        const Bytes last = openssl_ref::DesEcb(true, key.data(), openssl_ref::DesEcb(false, key.data() + 8, h));
        ASSERT_EQ(TripleMAC(key.data(), iv.data(), int(n), data.data(), mac), 0);
        EXPECT_EQ(ToHex(mac, 4), ToHex(last.data(), 4)) << "retail, length " << n;
    }
}

// Every length the block-wise path takes, both directions, single and
// triple, and the lone block of the block export.
TEST_P(DesEachBlockCore, BlockwiseEcbMatchesOpenSsl)
{
    ASSERT_TRUE(DesForcePath(DesPath::kBlockwise));
    for (size_t n = 1; n <= 8 * (kDesBitsliceMinBlocks + 1); ++n) {
        const Bytes key = Random(16), in = Random(n);
        Bytes padded = in;
        if (padded.size() % 8) {
            padded.push_back(0x80);
            while (padded.size() % 8)
                padded.push_back(0);
        }
        for (bool enc : {true, false}) {
            Bytes out(padded.size());
            SingleDES(enc ? 1 : 2, key.data(), int(n), in.data(), out.data());
            EXPECT_EQ(ToHex(out), ToHex(openssl_ref::DesEcb(enc, key.data(), padded))) << "single, length " << n;
            TripleDES(enc ? 1 : 2, key.data(), int(n), in.data(), out.data());
            EXPECT_EQ(ToHex(out), ToHex(openssl_ref::TripleDesEcb(enc, key.data(), padded))) << "triple, length " << n;
        }
    }
    DesClearForcedPath();
}

INSTANTIATE_TEST_SUITE_P(Cores, DesEachBlockCore,
                         ::testing::Values(DesBlockCore::kPortable, DesBlockCore::kAvx2, DesBlockCore::kAvx512),
                         [](const ::testing::TestParamInfo<DesBlockCore> &info) {
                             return info.param == DesBlockCore::kAvx512 ? "Avx512"
                                 : info.param == DesBlockCore::kAvx2    ? "Avx2"
                                                                        : "Portable";
                         });

}  // namespace
