// SPDX-License-Identifier: BSD-3-Clause
// The SHA-1 context operations: result codes, chunking, the bit-length
// carry, and the SHA-extension compression against the portable one.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "crypto/sha1.h"
#include "crypto/sha1_shaext_rounds.h"
#include "tests/crypto/crypto_checks.h"
#include "tests/crypto/openssl_ref.h"
#include "tests/crypto/sha_instruction_model.h"
#include "tests/native/sim_fixture.h"

namespace {

using crypto_checks::Bytes;
using crypto_checks::ToHex;

std::string Digest(SHA1Context &ctx)
{
    uint8_t d[20];
    EXPECT_EQ(SHA1Result(&ctx, d), shaSuccess);
    return ToHex(d, 20);
}

std::string OneShot(const Bytes &m)
{
    uint8_t d[20];
    SHA1(m.data(), unsigned(m.size()), d);
    return ToHex(d, 20);
}

Bytes RandomBytes(size_t n, uint32_t seed)
{
    std::mt19937 rng(seed);
    Bytes b(n);
    for (auto &x : b)
        x = uint8_t(rng());
    return b;
}

TEST(Sha1Context, ResultCodes)
{
    SHA1Context ctx;
    uint8_t d[20];
    const uint8_t abc[] = {'a', 'b', 'c'}, *byte = abc;
    EXPECT_EQ(SHA1Reset(nullptr), shaNull);
    ASSERT_EQ(SHA1Reset(&ctx), shaSuccess);
    EXPECT_EQ(SHA1Input(&ctx, nullptr, 0), shaSuccess);  // count 0 is checked first
    EXPECT_EQ(SHA1Input(nullptr, byte, 0), shaSuccess);
    EXPECT_EQ(SHA1Input(&ctx, nullptr, 1), shaNull);
    EXPECT_EQ(SHA1Input(nullptr, byte, 1), shaNull);
    EXPECT_EQ(SHA1Result(&ctx, nullptr), shaNull);
    EXPECT_EQ(SHA1Result(nullptr, d), shaNull);
    ASSERT_EQ(SHA1Input(&ctx, abc, 1), shaSuccess);
    ASSERT_EQ(SHA1Input(&ctx, abc + 1, 2), shaSuccess);
    const std::string first = Digest(ctx);
    EXPECT_EQ(first, kSha1Vectors[1].digest);  // "abc"
    EXPECT_EQ(Digest(ctx), first);             // a second result writes the same digest
    // Input after the digest corrupts the context for good.
    EXPECT_EQ(SHA1Input(&ctx, byte, 1), shaStateError);
    EXPECT_EQ(ctx.Corrupted, shaStateError);
    EXPECT_EQ(SHA1Result(&ctx, d), shaStateError);
    EXPECT_EQ(SHA1Input(&ctx, byte, 1), shaStateError);
    // Finishing clears the block and the length.
    SHA1Reset(&ctx);
    SHA1Input(&ctx, byte, 1);
    SHA1Result(&ctx, d);
    EXPECT_EQ(ctx.Length_Low, 0u);
    EXPECT_EQ(ctx.Computed, 1);
    EXPECT_EQ(ToHex(ctx.Message_Block, 64), std::string(128, '0'));
}

// Split at every offset, and byte by byte, equals one call.
TEST(Sha1Context, ChunkedEqualsWhole)
{
    const Bytes m = RandomBytes(200, 7);
    const std::string whole = OneShot(m);
    for (size_t split = 0; split <= m.size(); ++split) {
        SHA1Context ctx;
        SHA1Reset(&ctx);
        SHA1Input(&ctx, m.data(), uint32_t(split));
        SHA1Input(&ctx, m.data() + split, uint32_t(m.size() - split));
        EXPECT_EQ(Digest(ctx), whole) << "split " << split;
    }
    SHA1Context ctx;
    SHA1Reset(&ctx);
    for (uint8_t b : m)
        SHA1Input(&ctx, &b, 1);
    EXPECT_EQ(Digest(ctx), whole);
}

// The input loop of the sample interface, one byte at a time; the fast
// input must leave every field exactly as it does.
void ReferenceInput(SHA1Context &ctx, const uint8_t *bytes, uint32_t count)
{
    while (count-- && !ctx.Corrupted) {
        ctx.Message_Block[ctx.Message_Block_Index++] = *bytes++;
        ctx.Length_Low += 8;
        if (ctx.Length_Low == 0) {
            ctx.Length_High++;
            if (ctx.Length_High == 0)
                ctx.Corrupted = 1;
        }
        if (ctx.Message_Block_Index == 64)
            SHA1ProcessMessageBlock(&ctx);
    }
}

struct CarryCase {
    uint32_t low, high;
    int32_t index;
};

// Contexts crafted just below the points where Length_Low carries into
// Length_High and where the 64-bit count overflows (a message of 2^29
// bytes or more is too slow to hash for a test).
TEST(Sha1Context, LengthCarryMatchesByteLoop)
{
    const CarryCase cases[] = {
        {0xFFFFFFF8u, 0, 0},
        {0xFFFFFF00u, 0, 10},
        {0xFFFFFFF8u, 7, 63},
        {0xFFFFFFF8u, 0xFFFFFFFFu, 5},
        {0xFFFFFE00u, 0xFFFFFFFFu, 0},
        {0xFFFFFFFCu, 0, 3},  // never wraps to 0
        {0, 0, 0},
    };
    const Bytes m = RandomBytes(300, 11);
    for (const CarryCase &k : cases) {
        SHA1Context fast, slow;
        SHA1Reset(&fast);
        fast.Length_Low = k.low;
        fast.Length_High = k.high;
        fast.Message_Block_Index = k.index;
        for (int i = 0; i < k.index; ++i)
            fast.Message_Block[i] = uint8_t(i);
        slow = fast;
        EXPECT_EQ(SHA1Input(&fast, m.data(), uint32_t(m.size())), shaSuccess);
        ReferenceInput(slow, m.data(), uint32_t(m.size()));
        EXPECT_EQ(fast.Length_Low, slow.Length_Low) << k.low;
        EXPECT_EQ(fast.Length_High, slow.Length_High) << k.low;
        EXPECT_EQ(fast.Corrupted, slow.Corrupted) << k.low;
        EXPECT_EQ(fast.Message_Block_Index, slow.Message_Block_Index) << k.low;
        EXPECT_EQ(ToHex(fast.Message_Block, size_t(fast.Message_Block_Index)),
                  ToHex(slow.Message_Block, size_t(slow.Message_Block_Index)));
        EXPECT_EQ(ToHex(reinterpret_cast<uint8_t *>(fast.Intermediate_Hash), 20),
                  ToHex(reinterpret_cast<uint8_t *>(slow.Intermediate_Hash), 20));
    }
}

TEST(Sha1Context, OverflowCorruptsAfterTheWrappingByte)
{
    SHA1Context ctx;
    SHA1Reset(&ctx);
    ctx.Length_Low = 0xFFFFFFF8u;
    ctx.Length_High = 0xFFFFFFFFu;
    const uint8_t m[3] = {1, 2, 3};
    EXPECT_EQ(SHA1Input(&ctx, m, 3), shaSuccess);
    EXPECT_EQ(ctx.Corrupted, 1);
    EXPECT_EQ(ctx.Message_Block_Index, 1);  // the wrapping byte is taken, no more
    uint8_t d[20];
    EXPECT_EQ(SHA1Result(&ctx, d), 1);
    EXPECT_EQ(SHA1Input(&ctx, m, 1), 1);
}

// The length field carries Length_High: a crafted high word changes the
// digest exactly as the padding block says.
TEST(Sha1Context, PaddingWritesBothLengthWords)
{
    SHA1Context a, b;
    SHA1Reset(&a);
    SHA1Reset(&b);
    b.Length_High = 1;
    const std::string da = Digest(a), db = Digest(b);
    EXPECT_NE(da, db);
    // By hand: the single padding block with the high word 1.
    SHA1Context c{};
    SHA1Reset(&c);
    c.Message_Block[0] = 0x80;
    c.Message_Block[59] = 1;
    SHA1ProcessMessageBlock(&c);
    std::string dc;
    for (uint32_t w : c.Intermediate_Hash) {
        uint8_t be[4] = {uint8_t(w >> 24), uint8_t(w >> 16), uint8_t(w >> 8), uint8_t(w)};
        dc += ToHex(be, 4);
    }
    EXPECT_EQ(db, dc);
}

// The round sequence of the SHA-extension path, run on the instruction
// model, agrees with the portable compression; this checks the sequence on
// processors that cannot run the instructions.
TEST(Sha1Compression, ShaExtensionRoundsOnModelMatchPortable)
{
    for (size_t blocks : {1u, 2u, 5u, 64u}) {
        const Bytes m = RandomBytes(64 * blocks, uint32_t(100 + blocks));
        uint32_t a[5] = {0x67452301u, 0xefcdab89u, 0x98badcfeu, 0x10325476u, 0xc3d2e1f0u}, b[5];
        std::copy(a, a + 5, b);
        Sha1CompressPortable(a, m.data(), blocks);
        Sha1ShaExtRounds<ShaInstructionModel>::Compress(b, m.data(), blocks);
        EXPECT_EQ(ToHex(reinterpret_cast<uint8_t *>(a), 20), ToHex(reinterpret_cast<uint8_t *>(b), 20)) << blocks;
    }
}

TEST(Sha1Compression, ShaExtensionsMatchPortable)
{
    if (!Sha1CpuHasShaExtensions())
        GTEST_SKIP() << "processor has no SHA extensions";
    for (size_t blocks : {1u, 2u, 3u, 17u, 1000u}) {
        const Bytes m = RandomBytes(64 * blocks, uint32_t(blocks));
        uint32_t a[5] = {0x67452301u, 0xefcdab89u, 0x98badcfeu, 0x10325476u, 0xc3d2e1f0u}, b[5];
        std::copy(a, a + 5, b);
        Sha1CompressPortable(a, m.data(), blocks);
        Sha1CompressShaExtensions(b, m.data(), blocks);
        EXPECT_EQ(ToHex(reinterpret_cast<uint8_t *>(a), 20), ToHex(reinterpret_cast<uint8_t *>(b), 20));
    }
}

// Every compression this processor can run, forced in turn through the
// export, against OpenSSL: random lengths up to several MiB and every length
// around the first block boundaries, from a misaligned start as well.
class Sha1EachPath : public ::testing::TestWithParam<Sha1Path> {
protected:
    void SetUp() override
    {
        if (!Sha1ForcePath(GetParam()))
            GTEST_SKIP() << "processor cannot run " << Sha1PathName(GetParam());
    }
    void TearDown() override { Sha1ClearForcedPath(); }
};

TEST_P(Sha1EachPath, ExportMatchesOpenSsl)
{
    ASSERT_EQ(Sha1ActivePath(), GetParam());
    const Bytes m = RandomBytes((5 << 20) + 1, 29);
    std::mt19937 rng(31);
    std::vector<size_t> lengths;
    for (size_t n = 0; n <= 260; ++n)
        lengths.push_back(n);
    // Ten long random lengths; under valgrind two (each costs seconds there).
    const int randomLengths = test::RepeatCount("TALVEN_SHA1_RANDOM_LENGTHS", 10, 2);
    for (int i = 0; i < randomLengths; ++i)
        lengths.push_back(rng() % (m.size() - 1));
    lengths.push_back(m.size() - 1);
    for (size_t offset : {0u, 1u}) {
        for (size_t n : lengths) {
            uint8_t d[20];
            ASSERT_EQ(SHA1(m.data() + offset, unsigned(n), d), 0);
            EXPECT_EQ(ToHex(d, 20), ToHex(openssl_ref::Sha1(m.data() + offset, n)))
                << "length " << n << " offset " << offset;
        }
    }
}

// Many blocks in one call, against the portable compression from a chaining
// value that is not the initial one; and the same blocks one per call.
TEST_P(Sha1EachPath, CompressionMatchesPortable)
{
    const uint32_t start[5] = {0x01234567u, 0x89abcdefu, 0xfedcba98u, 0x76543210u, 0xf0e1d2c3u};
    for (size_t blocks : {1u, 2u, 3u, 4u, 17u, 1000u}) {
        const Bytes m = RandomBytes(64 * blocks, uint32_t(blocks) + 40);
        uint32_t want[5], whole[5], single[5];
        std::copy(start, start + 5, want);
        std::copy(start, start + 5, whole);
        std::copy(start, start + 5, single);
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

// The run semantics of SHA1Input (carry, overflow, the partial block) do not
// depend on the compression underneath.
TEST_P(Sha1EachPath, LengthCarryMatchesByteLoop)
{
    const Bytes m = RandomBytes(1000, 12);
    for (uint32_t high : {0u, 0xFFFFFFFFu}) {
        SHA1Context fast{}, slow;  // zeroed: the 9 bytes already in the block are defined
        SHA1Reset(&fast);
        fast.Length_Low = 0xFFFFFC00u;
        fast.Length_High = high;
        fast.Message_Block_Index = 9;
        slow = fast;
        SHA1Input(&fast, m.data(), uint32_t(m.size()));
        ReferenceInput(slow, m.data(), uint32_t(m.size()));
        EXPECT_EQ(fast.Length_High, slow.Length_High);
        EXPECT_EQ(fast.Corrupted, slow.Corrupted);
        EXPECT_EQ(fast.Message_Block_Index, slow.Message_Block_Index);
        EXPECT_EQ(ToHex(reinterpret_cast<uint8_t *>(fast.Intermediate_Hash), 20),
                  ToHex(reinterpret_cast<uint8_t *>(slow.Intermediate_Hash), 20));
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, Sha1EachPath,
                         ::testing::Values(Sha1Path::kPortable, Sha1Path::kSsse3, Sha1Path::kAvxBmi2, Sha1Path::kAvx2,
                                           Sha1Path::kShaExtensions),
                         [](const ::testing::TestParamInfo<Sha1Path> &info) {
                             switch (info.param) {
                             case Sha1Path::kPortable: return "Portable";
                             case Sha1Path::kSsse3: return "Ssse3";
                             case Sha1Path::kAvxBmi2: return "AvxBmi2";
                             case Sha1Path::kAvx2: return "Avx2";
                             case Sha1Path::kShaExtensions: return "ShaExtensions";
                             }
                             return "Unknown";
                         });

// Forcing a path the processor cannot run is refused and changes nothing.
TEST(Sha1Compression, ForcingFollowsCpuid)
{
    const Sha1Path chosen = Sha1ActivePath();
    EXPECT_TRUE(Sha1CpuSupports(Sha1Path::kPortable));
    for (Sha1Path p :
         {Sha1Path::kPortable, Sha1Path::kSsse3, Sha1Path::kAvxBmi2, Sha1Path::kAvx2, Sha1Path::kShaExtensions}) {
        EXPECT_EQ(Sha1ForcePath(p), Sha1CpuSupports(p));
        EXPECT_EQ(Sha1ActivePath(), Sha1CpuSupports(p) ? p : Sha1Path::kPortable);
        Sha1ForcePath(Sha1Path::kPortable);
    }
    Sha1ClearForcedPath();
    EXPECT_EQ(Sha1ActivePath(), chosen);
    // The best path is chosen: nothing the processor runs comes after it.
    for (int p = int(chosen) + 1; p < kSha1PathCount; ++p)
        EXPECT_FALSE(Sha1CpuSupports(Sha1Path(p))) << p;
}

}  // namespace
