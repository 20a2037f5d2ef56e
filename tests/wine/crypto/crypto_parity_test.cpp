// SPDX-License-Identifier: BSD-3-Clause
// The crypto exports of the built TALVEN.dll, called through stdcall
// pointers from GetProcAddress, on the checks and cases that the native
// test runs on the native library (tests/crypto/crypto_checks.h).
#include <gtest/gtest.h>

#include <cstring>

#include "tests/crypto/crypto_checks.h"
#include "tests/wine/harness/harness.h"

namespace {

using crypto_checks::NamedGroup;

template <typename Fn>
void Bind(HMODULE m, Fn &slot, const char *name)
{
    slot = harness::Export<Fn>(m, name);
    if (!slot)
        ADD_FAILURE() << "TALVEN.dll does not export " << name;
}

CryptoApi DllCryptoApi()
{
    HMODULE m = harness::LoadTalven();
    CryptoApi api;
    std::memset(&api, 0, sizeof api);
    Bind(m, api.CHexToBin, "CHexToBin");
    Bind(m, api.BinToCHex, "BinToCHex");
    Bind(m, api.SingleDES, "SingleDES");
    Bind(m, api.TripleDES, "TripleDES");
    Bind(m, api.SingleMAC, "SingleMAC");
    Bind(m, api.TripleMAC, "TripleMAC");
    Bind(m, api.SHA1, "SHA1");
    Bind(m, api.SHA1VB, "SHA1VB");
    Bind(m, api.SingleDESVB, "SingleDESVB");
    Bind(m, api.TripleDESVB, "TripleDESVB");
    Bind(m, api.SingleMACVB, "SingleMACVB");
    Bind(m, api.TripleMACVB, "TripleMACVB");
    return api;
}

// The module that answers is the DLL named on the command line.
TEST(CryptoParity, LoadedModuleIsTheBuiltDll)
{
    char path[MAX_PATH];
    ASSERT_GT(GetModuleFileNameA(harness::LoadTalven(), path, sizeof path), 0u);
    EXPECT_EQ(lstrcmpiA(path, harness::TalvenPath().c_str()), 0) << path << " vs " << harness::TalvenPath();
}

class CryptoParityGroups : public ::testing::TestWithParam<NamedGroup> {};

TEST_P(CryptoParityGroups, Pass)
{
    const CryptoApi api = DllCryptoApi();
    ASSERT_FALSE(::testing::Test::HasFailure());
    crypto_checks::Checker checker{[](void *, const char *message) { ADD_FAILURE() << message; }, nullptr};
    GetParam().run(api, checker);
    EXPECT_EQ(checker.failures, 0);
}

INSTANTIATE_TEST_SUITE_P(Groups, CryptoParityGroups, ::testing::ValuesIn(crypto_checks::kGroups),
                         [](const ::testing::TestParamInfo<NamedGroup> &info) { return info.param.name; });

// Text that is already just its digits, in a page made read-only with
// VirtualProtect: the in-place rewrite writes nothing, so nothing faults.
TEST(CryptoParity, DigitsOnlyTextInAReadOnlyPage)
{
    const CryptoApi api = DllCryptoApi();
    ASSERT_FALSE(::testing::Test::HasFailure());
    char *page = static_cast<char *>(VirtualAlloc(nullptr, 4096, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    ASSERT_NE(page, nullptr);
    std::memcpy(page, "616263", 7);
    std::memcpy(page + 16, "0a1B2c", 7);
    DWORD before = 0;
    ASSERT_TRUE(VirtualProtect(page, 4096, PAGE_READONLY, &before));
    char digest[41] = {};
    EXPECT_EQ(api.SHA1VB(page, 6, digest), 1);
    EXPECT_STREQ(digest, "A9993E364706816ABA3E25717850C26C9CD0D89D");  // FIPS 180-2, "abc"
    unsigned char out[4] = {};
    EXPECT_EQ(api.CHexToBin(out, page + 16, 6), out);
    EXPECT_EQ(crypto_checks::ToHex(out, 4), "0A1B2C00");
    EXPECT_STREQ(page, "616263");
    VirtualFree(page, 0, MEM_RELEASE);
}

#if defined(__i386__)
// (x86 only: x64 has one calling convention, whose stack is always 16-byte
// aligned at a call.)
// The SHA-1 export on a stack that is only 4-byte aligned, as Visual Basic
// callers leave it: the export realigns before any SSE or SHA code runs.
TEST(CryptoParity, Sha1OnMisalignedStack)
{
    const CryptoApi api = DllCryptoApi();
    static const char message[] = "abc";
    uint8_t digest[20];
    for (int skew : {0, 4, 8, 12}) {
        std::memset(digest, 0, sizeof digest);
        const uint32_t args[3] = {uint32_t(uintptr_t(message)), 3u, uint32_t(uintptr_t(digest))};
        uint32_t result = 99;
        EXPECT_EQ(harness::MeasureStdcall(reinterpret_cast<const void *>(api.SHA1), 3, args, skew, &result), 0);
        EXPECT_EQ(result, 0u);
        EXPECT_EQ(crypto_checks::ToHex(digest, 20), kSha1Vectors[1].digest) << "skew " << skew;
    }
}

// The DES exports on a misaligned stack over 64 and 300 blocks, where the
// bit-sliced forms keep their vectors on the stack: the same bytes as on an
// aligned one.
TEST(CryptoParity, DesOnMisalignedStack)
{
    const CryptoApi api = DllCryptoApi();
    crypto_checks::Rng rng{0xA11u};
    const crypto_checks::Bytes key = rng.Fill(16), in = rng.Fill(2400);
    for (int length : {512, 2400}) {
        for (auto fn : {api.SingleDES, api.TripleDES}) {
            crypto_checks::Bytes want(2400), got(2400);
            fn(1, key.data(), length, in.data(), want.data());
            for (int skew : {4, 8, 12}) {
                std::fill(got.begin(), got.end(), 0);
                const uint32_t args[5] = {1u, uint32_t(uintptr_t(key.data())), uint32_t(length),
                                          uint32_t(uintptr_t(in.data())), uint32_t(uintptr_t(got.data()))};
                uint32_t result = 0;
                EXPECT_EQ(harness::MeasureStdcall(reinterpret_cast<const void *>(fn), 5, args, skew, &result), 0);
                EXPECT_EQ(result, 0x9000u);
                EXPECT_EQ(crypto_checks::ToHex(got), crypto_checks::ToHex(want))
                    << "length " << length << " skew " << skew;
            }
        }
    }
}
#endif

}  // namespace
