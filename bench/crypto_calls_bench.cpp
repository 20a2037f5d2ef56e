// SPDX-License-Identifier: BSD-3-Clause
// crypto_calls_bench [TALVEN.dll]: time per call of the crypto exports on
// fixed inputs, the same program for the 32-bit DLL (under 32-bit Wine),
// the x64 DLL (under 64-bit Wine) and the native library (linked in, no
// argument), so that bench/machines.sh can put the three side by side.
// One line per case: "name bytes ns-per-call", the median of 5 timed runs
// of about 0.2 s each.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "api/talven.h"

#if defined(_WIN32)
#  include <windows.h>
#endif

namespace {

using DesFn = int(TALVEN_CALL *)(int, const unsigned char *, int, const unsigned char *, unsigned char *);
using MacFn = int(TALVEN_CALL *)(const unsigned char *, const unsigned char *, int, const unsigned char *,
                                 unsigned char *);
using Sha1Fn = int(TALVEN_CALL *)(const unsigned char *, unsigned int, unsigned char *);

struct Api {
    DesFn singleDes, tripleDes;
    MacFn singleMac, tripleMac;
    Sha1Fn sha1;
};

unsigned char g_key[16], g_iv[8], g_in[65536], g_out[65536 + 8];

template <typename Call>
double NanosecondsPerCall(Call call)
{
    using Clock = std::chrono::steady_clock;
    long iterations = 1;
    for (;;) {  // calibrate to about 0.2 s a run
        const auto start = Clock::now();
        for (long i = 0; i < iterations; ++i)
            call();
        if (Clock::now() - start > std::chrono::milliseconds(50))
            break;
        iterations *= 2;
    }
    iterations *= 4;
    std::vector<double> runs;
    for (int r = 0; r < 5; ++r) {
        const auto start = Clock::now();
        for (long i = 0; i < iterations; ++i)
            call();
        runs.push_back(std::chrono::duration<double, std::nano>(Clock::now() - start).count() / iterations);
    }
    std::sort(runs.begin(), runs.end());
    return runs[2];
}

void Run(const Api &api)
{
    for (size_t i = 0; i < sizeof g_in; ++i)
        g_in[i] = static_cast<unsigned char>(i * 131 + 7);
    for (size_t i = 0; i < sizeof g_key; ++i)
        g_key[i] = static_cast<unsigned char>(0x10 + i);
    struct Case {
        const char *name;
        int bytes;
        int which;
    };
    // DES and triple DES take at most 512 bytes, the MACs 1024.
    const Case cases[] = {{"SingleDES", 8, 0},    {"SingleDES", 512, 0},  {"TripleDES", 8, 1}, {"TripleDES", 512, 1},
                          {"SingleMAC", 1024, 2}, {"TripleMAC", 1024, 3}, {"SHA1", 64, 4},     {"SHA1", 65536, 4}};
    for (const Case &c : cases) {
        double ns = 0;
        switch (c.which) {
        case 0: ns = NanosecondsPerCall([&] { api.singleDes(1, g_key, c.bytes, g_in, g_out); }); break;
        case 1: ns = NanosecondsPerCall([&] { api.tripleDes(1, g_key, c.bytes, g_in, g_out); }); break;
        case 2: ns = NanosecondsPerCall([&] { api.singleMac(g_key, g_iv, c.bytes, g_in, g_out); }); break;
        case 3: ns = NanosecondsPerCall([&] { api.tripleMac(g_key, g_iv, c.bytes, g_in, g_out); }); break;
        default: ns = NanosecondsPerCall([&] { api.sha1(g_in, static_cast<unsigned int>(c.bytes), g_out); }); break;
        }
        std::printf("%s %d %.1f\n", c.name, c.bytes, ns);
    }
}

}  // namespace

int main(int argc, char **argv)
{
    Api api{};
#if defined(_WIN32)
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s TALVEN.dll\n", argv[0]);
        return 2;
    }
    HMODULE m = LoadLibraryA(argv[1]);
    if (m == nullptr) {
        std::fprintf(stderr, "cannot load %s\n", argv[1]);
        return 2;
    }
    auto get = [m](const char *name) { return reinterpret_cast<void (*)()>(GetProcAddress(m, name)); };
    api.singleDes = reinterpret_cast<DesFn>(get("SingleDES"));
    api.tripleDes = reinterpret_cast<DesFn>(get("TripleDES"));
    api.singleMac = reinterpret_cast<MacFn>(get("SingleMAC"));
    api.tripleMac = reinterpret_cast<MacFn>(get("TripleMAC"));
    api.sha1 = reinterpret_cast<Sha1Fn>(get("SHA1"));
    if (!api.singleDes || !api.tripleDes || !api.singleMac || !api.tripleMac || !api.sha1) {
        std::fprintf(stderr, "%s lacks a crypto export\n", argv[1]);
        return 2;
    }
#else
    (void)argv;
    if (argc != 1) {
        std::fprintf(stderr, "usage: %s (the native library is linked in)\n", argv[0]);
        return 2;
    }
    api = Api{SingleDES, TripleDES, SingleMAC, TripleMAC, SHA1};
#endif
    Run(api);
    return 0;
}
