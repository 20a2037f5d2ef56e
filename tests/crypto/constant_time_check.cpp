// SPDX-License-Identifier: BSD-3-Clause
// The constant-time check, run under valgrind memcheck: every key, data,
// initial value and text byte is marked undefined before the call and each
// result marked defined after it, so memcheck reports any branch on, or
// memory address computed from, a secret bit. One DES path or block core
// per run (the argument names it), forced; "leaky" runs a deliberately
// secret-indexed lookup instead, which must be reported. Results are
// compared with the same calls on defined inputs and with a published
// vector, so a wrong result fails the run as well. Built with
// TALVEN_CT_AVX512_EMULATED, it checks the AVX-512 engines instead, built
// over the AVX2 form of their intrinsics (valgrind cannot run AVX-512),
// called directly, their results also compared with the library's own.
#include <valgrind/memcheck.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "api/talven.h"
#include "crypto/ct_public.h"
#include "crypto/des.h"
#include "crypto/des_bitslice.h"
#include "crypto/des_block_core.h"

namespace {

int g_failures = 0;

void Secret(const void *p, size_t n) { (void)VALGRIND_MAKE_MEM_UNDEFINED(p, n); }
void Public(const void *p, size_t n) { (void)VALGRIND_MAKE_MEM_DEFINED(p, n); }

void Expect(bool ok, const std::string &what)
{
    if (!ok) {
        std::fprintf(stderr, "FAILED: %s\n", what.c_str());
        ++g_failures;
    }
}

std::vector<uint8_t> Bytes(size_t n, unsigned seed)
{
    std::vector<uint8_t> b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = uint8_t((i * 131u + seed * 7919u + (i >> 3)) ^ (seed >> 1));
    return b;
}

// One call twice: on defined inputs, then on the same bytes marked secret.
template <class Call>
void Twice(const std::string &what, std::vector<uint8_t *> secrets, std::vector<size_t> sizes, uint8_t *out,
           size_t outSize, Call call)
{
    std::vector<uint8_t> want(outSize);
    call();
    std::memcpy(want.data(), out, outSize);
    std::memset(out, 0, outSize);
    for (size_t i = 0; i < secrets.size(); ++i)
        Secret(secrets[i], sizes[i]);
    call();
    Public(out, outSize);
    for (size_t i = 0; i < secrets.size(); ++i)
        Public(secrets[i], sizes[i]);
    Expect(std::memcmp(want.data(), out, outSize) == 0, what + ": result differs on secret inputs");
}

void CheckEcb(const char *name, const std::vector<size_t> &lengths)
{
    for (size_t n : lengths) {
        for (int mode : {1, 2}) {
            auto key = Bytes(16, unsigned(n)), in = Bytes(n, unsigned(n) + 1);
            std::vector<uint8_t> out(n + 8);
            const std::string what =
                std::string(name) + " length " + std::to_string(n) + " mode " + std::to_string(mode);
            Twice("SingleDES " + what, {key.data(), in.data()}, {8, n}, out.data(), out.size(),
                  [&] { SingleDES(mode, key.data(), int(n), in.data(), out.data()); });
            Twice("TripleDES " + what, {key.data(), in.data()}, {16, n}, out.data(), out.size(),
                  [&] { TripleDES(mode, key.data(), int(n), in.data(), out.data()); });
        }
    }
}

void CheckMacs(const char *name)
{
    for (size_t n : {0u, 5u, 8u, 64u, 1024u}) {
        auto key = Bytes(16, unsigned(n) + 3), iv = Bytes(8, 4), data = Bytes(n, 5);
        uint8_t mac[4];
        const std::string what = std::string(name) + " length " + std::to_string(n);
        Twice("SingleMAC " + what, {key.data(), iv.data(), data.data()}, {8, 8, n}, mac, 4,
              [&] { SingleMAC(key.data(), iv.data(), int(n), data.data(), mac); });
        Twice("TripleMAC " + what, {key.data(), iv.data(), data.data()}, {16, 8, n}, mac, 4,
              [&] { TripleMAC(key.data(), iv.data(), int(n), data.data(), mac); });
    }
    auto key = Bytes(8, 6), in = Bytes(8, 7);
    uint8_t out[8];
    Twice(std::string("DESEncipherBlock ") + name, {key.data(), in.data()}, {8, 8}, out, 8,
          [&] { DESEncipherBlock(in.data(), key.data(), out); });
    Twice(std::string("DESDecipherBlock ") + name, {key.data(), in.data()}, {8, 8}, out, 8,
          [&] { DESDecipherBlock(in.data(), key.data(), out); });
}

// The published vector of FIPS 81 (appendix B), so that the run also
// proves the forced path computes DES.
void CheckVector(const char *name)
{
    const uint8_t key[8] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef};
    const uint8_t plain[8] = {0x4e, 0x6f, 0x77, 0x20, 0x69, 0x73, 0x20, 0x74};  // "Now is t"
    const uint8_t cipher[8] = {0x3f, 0xa4, 0x0e, 0x8a, 0x98, 0x4d, 0x48, 0x15};
    uint8_t out[8];
    SingleDES(1, key, 8, plain, out);
    Expect(std::memcmp(out, cipher, 8) == 0, std::string(name) + ": FIPS 81 vector");
}

void CheckTexts()
{
    CtSetPublicHook(Public);
    std::string key = "0123456789ABCDEFfedcba9876543210", data;
    for (int i = 0; i < 40; ++i)
        data += "0f1E2d3C"[i % 8];
    std::vector<char> out(2 * data.size() + 20);
    auto text = [](std::string &s) { return reinterpret_cast<uint8_t *>(&s[0]); };
    for (int mode : {1, 2}) {
        Twice("SingleDESVB mode " + std::to_string(mode), {text(key), text(data)}, {key.size() + 1, data.size() + 1},
              reinterpret_cast<uint8_t *>(out.data()), out.size(),
              [&] { SingleDESVB(mode, key.c_str(), 0, data.c_str(), out.data()); });
        Twice("TripleDESVB mode " + std::to_string(mode), {text(key), text(data)}, {key.size() + 1, data.size() + 1},
              reinterpret_cast<uint8_t *>(out.data()), out.size(),
              [&] { TripleDESVB(mode, key.c_str(), 0, data.c_str(), out.data()); });
    }
    std::string iv = "1234567890abcdef";
    Twice("SingleMACVB", {text(key), text(iv), text(data)}, {key.size() + 1, iv.size() + 1, data.size() + 1},
          reinterpret_cast<uint8_t *>(out.data()), 9,
          [&] { SingleMACVB(key.c_str(), iv.c_str(), 0, data.c_str(), out.data()); });
    Twice("TripleMACVB", {text(key), text(iv), text(data)}, {key.size() + 1, iv.size() + 1, data.size() + 1},
          reinterpret_cast<uint8_t *>(out.data()), 9,
          [&] { TripleMACVB(key.c_str(), iv.c_str(), 0, data.c_str(), out.data()); });
    CtSetPublicHook(nullptr);
}

// What the check must catch: a table indexed by a key byte.
__attribute__((noinline)) uint8_t LeakyLookup(const uint8_t *key)
{
    static const uint8_t table[256] = {1, 2, 3};
    return table[key[0]];
}

void CheckLeaky()
{
    uint8_t key[8] = {2, 0, 0, 0, 0, 0, 0, 0}, out = 0;
    Twice("leaky lookup", {key}, {8}, &out, 1, [&] { out = LeakyLookup(key); });
}

#ifdef TALVEN_CT_AVX512_EMULATED
}  // namespace

void DesEcbBitsliceAvx512Emulated(const DesEcbJob &job);
void DesEcbBytesAvx512Emulated(const DesEcbJob &job);
extern const DesBlockOps kDesBlockAvx512Emulated;

namespace {

// Jobs of whole blocks, single and triple DES, both ways.
void CheckEngineEcb(const std::string &name, void (*run)(const DesEcbJob &), const std::vector<size_t> &lengths)
{
    for (size_t n : lengths)
        for (bool triple : {false, true})
            for (bool decipher : {false, true}) {
                auto key = Bytes(16, unsigned(n)), in = Bytes(n, unsigned(n) + 1);
                std::vector<uint8_t> out(n), want(n);
                DesEcbJob job{in.data(), nullptr, want.data(), n / 8, key.data(), triple, decipher, false};
                DesEcbRun(job);
                job.out = out.data();
                const std::string what = name + (triple ? " triple" : " single") +
                    (decipher ? " decipher " : " encipher ") + std::to_string(n) + " bytes";
                Twice(what, {key.data(), in.data()}, {16, n}, out.data(), n, [&] { run(job); });
                Expect(out == want, what + ": differs from the library's own path");
            }
}

void CheckEngineMacs(const std::string &name, const DesBlockOps &ops)
{
    for (size_t n : {0u, 5u, 8u, 64u, 1024u})
        for (bool retail : {false, true}) {
            auto key = Bytes(16, unsigned(n) + 3), iv = Bytes(8, 4), data = Bytes(n, 5);
            uint8_t want[8], mac[8];
            DesBlockOpsInUse().mac(key.data(), retail, iv.data(), int(n), data.data(), want);
            const std::string what = name + (retail ? " retail MAC " : " MAC ") + std::to_string(n) + " bytes";
            Twice(what, {key.data(), iv.data(), data.data()}, {16, 8, n}, mac, 8,
                  [&] { ops.mac(key.data(), retail, iv.data(), int(n), data.data(), mac); });
            Expect(std::memcmp(mac, want, 8) == 0, what + ": differs from the library's own core");
        }
}

int RunEmulated(const std::string &which)
{
    if (!__builtin_cpu_supports("avx2") || !__builtin_cpu_supports("bmi2")) {
        std::printf("skipped: the AVX2 form needs AVX2 and BMI2\n");
        return 77;
    }
    if (which == "blockwise-avx512") {
        CheckEngineEcb(which, kDesBlockAvx512Emulated.ecb, {8, 16, 40});
        CheckEngineMacs(which, kDesBlockAvx512Emulated);
    } else if (which == "bitslice-avx512") {
        CheckEngineEcb(which, DesEcbBitsliceAvx512Emulated, {8, 200, 2104});
    } else if (which == "bytes-avx512") {
        CheckEngineEcb(which, DesEcbBytesAvx512Emulated, {8, 200, 1024});
    } else {
        std::fprintf(stderr, "usage: constant_time_emulated blockwise-avx512|bitslice-avx512|bytes-avx512\n");
        return 2;
    }
    std::printf("%s (AVX2 form): %d failures%s\n", which.c_str(), g_failures,
                RUNNING_ON_VALGRIND ? " (under valgrind)" : "");
    return g_failures ? 1 : 0;
}
#endif

struct Target {
    const char *name;
    DesPath path;
    DesBlockCore core;
};

const Target kTargets[] = {
    {"blockwise-portable", DesPath::kBlockwise, DesBlockCore::kPortable},
    {"blockwise-avx2", DesPath::kBlockwise, DesBlockCore::kAvx2},
    // The AVX-512 ones skip under valgrind, which does not report AVX-512;
    // the emulated build checks their engines in the AVX2 form.
    {"blockwise-avx512", DesPath::kBlockwise, DesBlockCore::kAvx512},
    {"bitslice64", DesPath::kBitslice64, DesBlockCore::kPortable},
    {"bitslice-sse2", DesPath::kBitsliceSse2, DesBlockCore::kPortable},
    {"bitslice-avx2", DesPath::kBitsliceAvx2, DesBlockCore::kPortable},
    {"bitslice-avx512", DesPath::kBitsliceAvx512, DesBlockCore::kPortable},
    {"bytes-avx512", DesPath::kBytesAvx512, DesBlockCore::kPortable},
};

}  // namespace

int main(int argc, char **argv)
{
    const std::string which = argc > 1 ? argv[1] : "";
#ifdef TALVEN_CT_AVX512_EMULATED
    return RunEmulated(which);
#endif
    if (which == "leaky") {
        CheckLeaky();
    } else if (which == "text") {
        for (DesBlockCore core : {DesBlockCore::kPortable, DesBlockCore::kAvx2, DesBlockCore::kAvx512}) {
            if (!DesForceBlockCore(core))
                continue;
            CheckTexts();
        }
        DesClearForcedBlockCore();
    } else {
        const Target *target = nullptr;
        for (const Target &t : kTargets)
            if (which == t.name)
                target = &t;
        if (!target) {
            std::fprintf(
                stderr,
                "usage: %s leaky|text|blockwise-portable|blockwise-avx2|blockwise-avx512|bitslice64|bitslice-sse2|"
                "bitslice-avx2|bitslice-avx512\n",
                argv[0]);
            return 2;
        }
        if (!DesForcePath(target->path) || !DesForceBlockCore(target->core)) {
            std::printf("skipped: this processor cannot run %s\n", target->name);
            return 77;
        }
        CheckVector(target->name);
        // Lengths of one pass, a partial last block and several passes.
        CheckEcb(target->name,
                 target->path == DesPath::kBlockwise ? std::vector<size_t>{8, 13, 40}
                                                     : std::vector<size_t>{8, 200, 2100});
        if (target->path == DesPath::kBlockwise)
            CheckMacs(target->name);
    }
    std::printf("%s: %d failures%s\n", which.c_str(), g_failures, RUNNING_ON_VALGRIND ? " (under valgrind)" : "");
    return g_failures ? 1 : 0;
}
