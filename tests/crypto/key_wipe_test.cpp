// SPDX-License-Identifier: BSD-3-Clause
// Keys wiped: each crypto call runs on a thread whose stack is a buffer of
// this test's own, and after the thread has ended the whole buffer is
// searched for what the key leaves behind: the key bytes (as given and as a
// big-endian word), its sixteen cooked subkeys (and their complements), its
// PC-1 halves, the bit-sliced form of the key and the byte-shuffle form's
// round keys. Any of them left in a dead frame means a schedule, a key copy
// or an engine buffer went back unwiped.
#include <gtest/gtest.h>
#include <pthread.h>
#include <valgrind/valgrind.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "api/talven.h"
#include "crypto/des_bitslice.h"
#include "crypto/des_block_core.h"
#include "crypto/des_bytes_layout.h"
#include "crypto/des_key_schedule.h"

namespace {

typedef std::vector<uint8_t> Bytes;

constexpr size_t kStackSize = 1 << 20;

// What one 8-byte key leaves behind when it is not wiped.
std::vector<Bytes> Traces(const uint8_t *key)
{
    std::vector<Bytes> traces;
    traces.emplace_back(key, key + 8);
    const uint64_t word = DesLoad64(key);
    traces.emplace_back(reinterpret_cast<const uint8_t *>(&word), reinterpret_cast<const uint8_t *>(&word) + 8);
    DesKeySchedule schedule;
    DesExpandKey(key, &schedule);
    for (int round = 0; round < 16; ++round) {
        const uint8_t *k = reinterpret_cast<const uint8_t *>(schedule.k + 2 * round);
        traces.emplace_back(k, k + 8);
        // Complemented too: the AVX-512 block core holds its subkeys so.
        Bytes complement(k, k + 8);
        for (uint8_t &b : complement)
            b = uint8_t(~b);
        traces.push_back(complement);
    }
    uint32_t c, d;
    DesPermutedChoice1(key, c, d);
    for (int round = 0; round < 16; ++round) {
        c = DesRotl28(c, des_standard::kShifts[round]);
        d = DesRotl28(d, des_standard::kShifts[round]);
        const uint64_t cd = (uint64_t(c) << 28) | d;
        traces.emplace_back(reinterpret_cast<const uint8_t *>(&cd), reinterpret_cast<const uint8_t *>(&cd) + 8);
    }
    // The 64-bit bit-sliced key: one word of zeros or ones per key bit; eight
    // words in a row are enough to recognise it.
    Bytes sliced;
    for (int i = 0; i < 64; ++i) {
        const uint8_t b = ((key[i >> 3] >> (7 - (i & 7))) & 1) ? 0xFF : 0x00;
        sliced.insert(sliced.end(), 8, b);
    }
    for (size_t at = 0; at + 64 <= sliced.size(); at += 64)
        traces.emplace_back(sliced.begin() + long(at), sliced.begin() + long(at) + 64);
    // The byte-shuffle form's round keys: one word per round (byte j holds
    // S-box j's bits), and each byte eight times over, as the rounds read it.
    for (unsigned n = 0; n < 16; ++n) {
        uint8_t word[8] = {};
        for (unsigned j = 0; j < 8; ++j)
            for (unsigned k = 0; k < 6; ++k) {
                const unsigned bit = des_bytes_layout::KeyBit(n, j, k);
                if ((key[bit / 8] >> (7 - bit % 8)) & 1)
                    word[j] |= uint8_t(1u << des_bytes_layout::kPos[j][k]);
            }
        traces.emplace_back(word, word + 8);
        Bytes spread;
        for (uint8_t b : word)
            spread.insert(spread.end(), 8, b);
        traces.push_back(spread);
    }
    return traces;
}

// Runs fn on a thread with a stack of our own and returns that stack.
Bytes StackAfter(const std::function<void()> &fn)
{
    void *stack = nullptr;
    EXPECT_EQ(posix_memalign(&stack, 1 << 16, kStackSize), 0);
    std::memset(stack, 0xCC, kStackSize);
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstack(&attr, stack, kStackSize);
    pthread_t thread;
    auto body = [](void *arg) -> void * {
        (*static_cast<const std::function<void()> *>(arg))();
        return nullptr;
    };
    EXPECT_EQ(pthread_create(&thread, &attr, body, const_cast<std::function<void()> *>(&fn)), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    Bytes copy(static_cast<uint8_t *>(stack), static_cast<uint8_t *>(stack) + kStackSize);
    std::free(stack);
    return copy;
}

std::string FoundTraces(const Bytes &stack, const std::vector<Bytes> &traces)
{
    std::string found;
    for (size_t t = 0; t < traces.size(); ++t) {
        const Bytes &needle = traces[t];
        // The C library's search: a megabyte per call, for every trace.
        const void *at = memmem(stack.data(), stack.size(), needle.data(), needle.size());
        if (at != nullptr)
            found += " trace " + std::to_string(t) + " at stack offset " +
                std::to_string(static_cast<const uint8_t *>(at) - stack.data()) + ";";
    }
    return found;
}

const uint8_t kKey[16] = {0x13, 0x34, 0x57, 0x79, 0x9B, 0xBC, 0xDF, 0xF1,
                          0x0E, 0x32, 0x9A, 0xC4, 0x57, 0x61, 0xF8, 0x2B};

std::vector<Bytes> BothKeyTraces()
{
    std::vector<Bytes> traces = Traces(kKey), second = Traces(kKey + 8);
    traces.insert(traces.end(), second.begin(), second.end());
    return traces;
}

struct Call {
    const char *name;
    std::function<void()> run;
};

std::vector<Call> Calls()
{
    static uint8_t in[4096], out[4104], mac[4];
    static std::vector<std::string> names;
    names.clear();
    names.reserve(64);
    for (size_t i = 0; i < sizeof in; ++i)
        in[i] = uint8_t(i * 7);
    std::vector<Call> calls;
    for (int n : {8, 5, 64, 200, 4096})
        for (int mode : {1, 2}) {
            const std::string what = " length " + std::to_string(n) + " mode " + std::to_string(mode);
            names.push_back("SingleDES" + what);
            calls.push_back({names.back().c_str(), [=] { SingleDES(mode, kKey, n, in, out); }});
            names.push_back("TripleDES" + what);
            calls.push_back({names.back().c_str(), [=] { TripleDES(mode, kKey, n, in, out); }});
        }
    calls.push_back({"DESEncipherBlock", [] { DESEncipherBlock(in, kKey, out); }});
    calls.push_back({"SingleMAC", [] { SingleMAC(kKey, in, 100, in, mac); }});
    calls.push_back({"TripleMAC", [] { TripleMAC(kKey, in, 100, in, mac); }});
    static char text[200];
    calls.push_back(
        {"SingleDESVB", [] { SingleDESVB(1, "133457799BBCDFF10E329AC45761F82B", 0, "0123456789ABCDEF", text); }});
    calls.push_back(
        {"TripleDESVB", [] { TripleDESVB(2, "133457799BBCDFF10E329AC45761F82B", 0, "0123456789ABCDEF", text); }});
    calls.push_back(
        {"SingleMACVB", [] { SingleMACVB("133457799BBCDFF10E329AC45761F82B", "0000000000000000", 0, "00", text); }});
    calls.push_back(
        {"TripleMACVB", [] { TripleMACVB("133457799BBCDFF10E329AC45761F82B", "0000000000000000", 0, "00", text); }});
    return calls;
}

class KeyWipe : public ::testing::TestWithParam<DesBlockCore> {
protected:
    void SetUp() override
    {
        // Memcheck and AddressSanitizer mark a dead frame unreadable: the search
        // reads exactly that, so it runs in the plain build only.
#if defined(__SANITIZE_ADDRESS__)
        GTEST_SKIP() << "dead frames are poisoned under AddressSanitizer";
#elif defined(__has_feature)
#  if __has_feature(address_sanitizer)
        GTEST_SKIP() << "dead frames are poisoned under AddressSanitizer";
#  endif
#endif
        // Under ThreadSanitizer every byte the search reads is instrumented:
        // the search of a megabyte of stack per call would take half an hour.
#if defined(__SANITIZE_THREAD__)
        GTEST_SKIP() << "too slow under ThreadSanitizer";
#elif defined(__has_feature)
#  if __has_feature(thread_sanitizer)
        GTEST_SKIP() << "too slow under ThreadSanitizer";
#  endif
#endif
        if (RUNNING_ON_VALGRIND)
            GTEST_SKIP() << "dead frames are unaddressable under memcheck";
        if (!DesForceBlockCore(GetParam()))
            GTEST_SKIP() << "processor cannot run " << DesBlockCoreName(GetParam());
    }
    void TearDown() override
    {
        DesClearForcedBlockCore();
        DesClearForcedPath();
    }
};

// The search itself works: a key schedule left on the stack is found.
TEST_P(KeyWipe, AnUnwipedScheduleIsFound)
{
    const Bytes stack = StackAfter([] {
        DesKeySchedule s;
        DesExpandKey(kKey, &s);
        // Kept in memory: the compiler must assume the asm reads it.
        __asm__ volatile("" : : "r"(&s) : "memory");
    });
    EXPECT_NE(FoundTraces(stack, Traces(kKey)), "");
}

TEST_P(KeyWipe, NothingOfTheKeyIsLeftOnTheStack)
{
    const std::vector<Bytes> traces = BothKeyTraces();
    for (DesPath path : {DesPath::kBlockwise, DesPath::kBitslice64, DesPath::kBitsliceSse2, DesPath::kBitsliceAvx2,
                         DesPath::kBitsliceAvx512, DesPath::kBytesAvx512}) {
        if (!DesForcePath(path))
            continue;
        for (const Call &call : Calls()) {
            EXPECT_EQ(FoundTraces(StackAfter(call.run), traces), "") << call.name << " on " << DesPathName(path);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cores, KeyWipe,
                         ::testing::Values(DesBlockCore::kPortable, DesBlockCore::kAvx2, DesBlockCore::kAvx512),
                         [](const ::testing::TestParamInfo<DesBlockCore> &info) {
                             return info.param == DesBlockCore::kAvx512 ? "Avx512"
                                 : info.param == DesBlockCore::kAvx2    ? "Avx2"
                                                                        : "Portable";
                         });

}  // namespace
