// SPDX-License-Identifier: BSD-3-Clause
// The crypto code of the 32-bit build linked into this program, so that
// each way through DES and SHA-1 can be forced in turn: the shared checks
// (published vectors and properties) on every path and every block core,
// every bit-sliced DES form against the block-wise path at every length up
// to 1024 bytes, the block cores against each other, and every SHA-1
// compression through the export against the portable one. The
// DLL itself takes the path cpuid picks (crypto_parity).
#include <gtest/gtest.h>

#include <vector>

#include "crypto/des_bitslice.h"
#include "crypto/des_block_core.h"
#include "crypto/sha1.h"
#include "tests/crypto/native_api.h"

namespace {

using crypto_checks::Bytes;
using crypto_checks::ToHex;

void RunGroup(const char *name)
{
    crypto_checks::Checker checker{[](void *, const char *message) { ADD_FAILURE() << message; }, nullptr};
    for (const crypto_checks::NamedGroup &g : crypto_checks::kGroups)
        if (std::string(g.name) == name)
            g.run(NativeCryptoApi(), checker);
    EXPECT_EQ(checker.failures, 0) << name;
}

class DesPaths : public ::testing::TestWithParam<DesPath> {
protected:
    void SetUp() override
    {
        if (!DesForcePath(GetParam()))
            GTEST_SKIP() << "processor cannot run " << DesPathName(GetParam());
    }
    void TearDown() override { DesClearForcedPath(); }
};

TEST_P(DesPaths, SharedChecks)
{
    for (const char *group : {"DesKnownAnswers", "DesProperties", "MacKnownAnswers", "MacProperties"})
        RunGroup(group);
}

// Single and triple DES in both directions, from the forced path and from
// the block-wise path.
Bytes EcbOutputs(DesPath path, const Bytes &key, const Bytes &in, int n)
{
    DesForcePath(path);
    Bytes out(4 * 1032, 0xEE);
    for (int mode : {1, 2}) {
        SingleDES(mode, key.data(), n, in.data(), &out[(mode - 1) * 1032]);
        TripleDES(mode, key.data(), n, in.data(), &out[(mode + 1) * 1032]);
    }
    return out;
}

TEST_P(DesPaths, EveryLengthMatchesTheBlockwisePath)
{
    crypto_checks::Rng rng{0x51DE5u};
    const Bytes in = rng.Fill(1024);
    for (int n = 0; n <= 1024; ++n) {
        const Bytes key = rng.Fill(16);
        const Bytes got = EcbOutputs(GetParam(), key, in, n), want = EcbOutputs(DesPath::kBlockwise, key, in, n);
        ASSERT_EQ(ToHex(got), ToHex(want)) << "length " << n;
    }
}

std::string DesPathParamName(const ::testing::TestParamInfo<DesPath> &info)
{
    static const char *const names[] = {"Blockwise",    "Bitslice64",     "BitsliceSse2",
                                        "BitsliceAvx2", "BitsliceAvx512", "BytesAvx512"};
    return names[int(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Forced, DesPaths,
                         ::testing::Values(DesPath::kBlockwise, DesPath::kBitslice64, DesPath::kBitsliceSse2,
                                           DesPath::kBitsliceAvx2, DesPath::kBitsliceAvx512, DesPath::kBytesAvx512),
                         DesPathParamName);

class DesBlockCores : public ::testing::TestWithParam<DesBlockCore> {
protected:
    void SetUp() override
    {
        if (!DesForceBlockCore(GetParam()))
            GTEST_SKIP() << "processor cannot run " << DesBlockCoreName(GetParam());
    }
    void TearDown() override
    {
        DesClearForcedBlockCore();
        DesClearForcedPath();
    }
};

TEST_P(DesBlockCores, SharedChecks)
{
    for (const crypto_checks::NamedGroup &g : crypto_checks::kGroups)
        RunGroup(g.name);
}

// Every block-wise length, the MACs at every length up to 1024 bytes: the
// forced core against the portable one.
TEST_P(DesBlockCores, MatchThePortableCore)
{
    crypto_checks::Rng rng{0xB10Cu};
    const Bytes in = rng.Fill(1024);
    for (int n = 0; n <= 1024; ++n) {
        const Bytes key = rng.Fill(16), iv = rng.Fill(8);
        auto outputs = [&](DesBlockCore core) {
            DesForceBlockCore(core);
            Bytes out = n <= int(8 * kDesBitsliceMinBlocks) ? EcbOutputs(DesPath::kBlockwise, key, in, n) : Bytes();
            uint8_t mac[8];
            SingleMAC(key.data(), iv.data(), n, in.data(), mac);
            TripleMAC(key.data(), iv.data(), n, in.data(), mac + 4);
            out.insert(out.end(), mac, mac + 8);
            return out;
        };
        const Bytes got = outputs(GetParam()), want = outputs(DesBlockCore::kPortable);
        ASSERT_EQ(ToHex(got), ToHex(want)) << "length " << n;
    }
}

INSTANTIATE_TEST_SUITE_P(Forced, DesBlockCores,
                         ::testing::Values(DesBlockCore::kPortable, DesBlockCore::kAvx2, DesBlockCore::kAvx512),
                         [](const ::testing::TestParamInfo<DesBlockCore> &info) {
                             return std::string(info.param == DesBlockCore::kAvx512     ? "Avx512"
                                                    : info.param == DesBlockCore::kAvx2 ? "Avx2"
                                                                                        : "Portable");
                         });

class Sha1Paths : public ::testing::TestWithParam<Sha1Path> {
protected:
    void SetUp() override
    {
        if (!Sha1ForcePath(GetParam()))
            GTEST_SKIP() << "processor cannot run " << Sha1PathName(GetParam());
    }
    void TearDown() override { Sha1ClearForcedPath(); }
};

TEST_P(Sha1Paths, SharedChecks)
{
    RunGroup("Sha1KnownAnswers");
    RunGroup("Sha1NullRules");
}

// Many blocks in one call and one at a time, from a chaining value that is
// not the initial one, against the portable compression.
TEST_P(Sha1Paths, CompressionMatchesPortable)
{
    crypto_checks::Rng rng{0x5A1u};
    const uint32_t start[5] = {0x01234567u, 0x89abcdefu, 0xfedcba98u, 0x76543210u, 0xf0e1d2c3u};
    for (size_t blocks : {1u, 2u, 3u, 17u, 200u}) {
        const Bytes m = rng.Fill(64 * blocks);
        uint32_t want[5], whole[5], single[5];
        for (int i = 0; i < 5; ++i)
            want[i] = whole[i] = single[i] = start[i];
        Sha1CompressPortable(want, m.data(), blocks);
        Sha1Compress(whole, m.data(), blocks);
        for (size_t k = 0; k < blocks; ++k)
            Sha1Compress(single, m.data() + 64 * k, 1);
        EXPECT_EQ(ToHex(reinterpret_cast<uint8_t *>(whole), 20), ToHex(reinterpret_cast<uint8_t *>(want), 20))
            << blocks;
        EXPECT_EQ(ToHex(reinterpret_cast<uint8_t *>(single), 20), ToHex(reinterpret_cast<uint8_t *>(want), 20))
            << blocks;
    }
}

// The export at every length up to 200 bytes (where the last whole block
// and the padding blocks fall into pairs differently: 55, 56, 63, 64, 119,
// 120, 128, ...) and over 3 MiB, from a misaligned start, against the same
// export on the portable compression.
TEST_P(Sha1Paths, ExportMatchesPortable)
{
    crypto_checks::Rng rng{0x5A2u};
    const Bytes m = rng.Fill((3u << 20) + 2);
    std::vector<size_t> lengths = {3u << 20, (3u << 20) + 1};
    for (size_t n = 0; n <= 200; ++n)
        lengths.push_back(n);
    for (size_t n : lengths) {
        uint8_t want[20], got[20];
        ASSERT_TRUE(Sha1ForcePath(Sha1Path::kPortable));
        ASSERT_EQ(SHA1(m.data() + 1, unsigned(n), want), 0);
        ASSERT_TRUE(Sha1ForcePath(GetParam()));
        ASSERT_EQ(SHA1(m.data() + 1, unsigned(n), got), 0);
        EXPECT_EQ(ToHex(got, 20), ToHex(want, 20)) << "length " << n;
    }
}

std::string Sha1PathParamName(const ::testing::TestParamInfo<Sha1Path> &info)
{
    static const char *const names[] = {"Portable", "Ssse3", "AvxBmi2", "Avx2", "ShaExtensions"};
    return names[int(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Forced, Sha1Paths,
                         ::testing::Values(Sha1Path::kPortable, Sha1Path::kSsse3, Sha1Path::kAvxBmi2, Sha1Path::kAvx2,
                                           Sha1Path::kShaExtensions),
                         Sha1PathParamName);

// Which paths this processor gave the DLL code, for the log.
TEST(CryptoPaths, Report)
{
    std::printf("DES for 64 blocks: %s; block core: %s; SHA-1: %s\n", DesPathName(DesChoosePath(64)),
                DesBlockCoreName(DesActiveBlockCore()), Sha1PathName(Sha1ActivePath()));
    EXPECT_TRUE(DesCpuSupports(DesPath::kBlockwise));
}

}  // namespace
