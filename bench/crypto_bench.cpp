// SPDX-License-Identifier: BSD-3-Clause
// Our crypto exports side by side with OpenSSL's libcrypto on the same
// inputs; prints each pair's time ratio (ours / OpenSSL) after the run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "api/talven.h"
#include "bench/openssl_side.h"
#include "crypto/des_bitslice.h"
#include "crypto/sha1.h"

namespace {

std::vector<uint8_t> RandomBytes(size_t n)
{
    std::mt19937 rng(12345);
    std::vector<uint8_t> b(n);
    for (auto &x : b)
        x = uint8_t(rng());
    return b;
}

const std::vector<uint8_t> &Input()
{
    static const std::vector<uint8_t> data = RandomBytes(1 << 20);
    return data;
}

const uint8_t kKey[16] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF,
                          0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10};
const uint8_t kIv[8] = {0x12, 0x34, 0x56, 0x78, 0x90, 0xAB, 0xCD, 0xEF};

template <class Fn>
void Run(benchmark::State &state, size_t bytes, Fn fn)
{
    for (auto _ : state) {
        fn();
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

void DesEcb(benchmark::State &state, bool ours, bool triple)
{
    const size_t n = size_t(state.range(0));
    uint8_t out[1024];
    const uint8_t *in = Input().data();
    Run(state, n, [&] {
        if (ours)
            (triple ? TripleDES : SingleDES)(TALVEN_DES_MODE_ENCIPHER, kKey, int(n), in, out);
        else if (triple)
            openssl_side::TripleDesEcbEncipher(kKey, in, n, out);
        else
            openssl_side::DesEcbEncipher(kKey, in, n, out);
        benchmark::DoNotOptimize(out);
    });
}

// One ECB path forced over a few blocks: where the table rounds and the
// bit-sliced pass cross (kDesBitsliceMinBlocks).
void DesEcbPath(benchmark::State &state, DesPath path)
{
    const size_t n = size_t(state.range(0));
    static uint8_t out[4096];
    const uint8_t *in = Input().data();
    if (!DesForcePath(path)) {
        state.SkipWithError("processor cannot run this path");
        return;
    }
    Run(state, n, [&] {
        SingleDES(TALVEN_DES_MODE_ENCIPHER, kKey, int(n), in, out);
        benchmark::DoNotOptimize(out);
    });
    DesClearForcedPath();
}

void Mac(benchmark::State &state, bool ours, bool triple)
{
    const size_t n = size_t(state.range(0));
    uint8_t mac[4];
    const uint8_t *in = Input().data();
    Run(state, n, [&] {
        if (ours)
            (triple ? TripleMAC : SingleMAC)(kKey, kIv, int(n), in, mac);
        else if (triple)
            openssl_side::RetailMac(kKey, kIv, in, n, mac);
        else
            openssl_side::SingleMac(kKey, kIv, in, n, mac);
        benchmark::DoNotOptimize(mac);
    });
}

void Sha1(benchmark::State &state, bool ours)
{
    const size_t n = size_t(state.range(0));
    uint8_t digest[20];
    const uint8_t *in = Input().data();
    Run(state, n, [&] {
        if (ours)
            SHA1(in, unsigned(n), digest);
        else
            openssl_side::Sha1(in, n, digest);
        benchmark::DoNotOptimize(digest);
    });
}

void Encode(benchmark::State &state, bool ours)
{
    const size_t n = size_t(state.range(0));
    std::vector<char> text(2 * n + 1);
    const uint8_t *in = Input().data();
    Run(state, n, [&] {
        if (ours)
            BinToCHex(text.data(), in, unsigned(n));
        else
            openssl_side::BufToHex(in, n, text.data());
        benchmark::DoNotOptimize(text.data());
    });
}

// The text holds digits only, so CHexToBin's in-place compaction leaves it
// as it is and every iteration decodes the same input.
void Decode(benchmark::State &state, bool ours)
{
    const size_t n = size_t(state.range(0));
    std::vector<char> text(2 * n + 1);
    BinToCHex(text.data(), Input().data(), unsigned(n));
    std::vector<uint8_t> out(n + 1);
    Run(state, n, [&] {
        if (ours)
            CHexToBin(out.data(), text.data(), int(2 * n));
        else
            openssl_side::HexToBuf(text.data(), out.data(), out.size());
        benchmark::DoNotOptimize(out.data());
    });
}

// The "<op>_ours/bytes:<n>" of every pair and "DES_ECB_path_..." of every
// path benchmark, in the order registered: the order of the tables.
std::vector<std::string> &PairNames()
{
    static std::vector<std::string> names;
    return names;
}
std::vector<std::string> &PathNames()
{
    static std::vector<std::string> names;
    return names;
}

// Registers "<op>_ours" and "<op>_openssl" with the same sizes.
template <class Fn>
void Pair(const std::string &op, std::initializer_list<int64_t> sizes, Fn fn)
{
    for (int64_t n : sizes)
        PairNames().push_back(op + "_ours/bytes:" + std::to_string(n));
    for (bool ours : {true, false}) {
        auto *b = benchmark::RegisterBenchmark((op + (ours ? "_ours" : "_openssl")).c_str(),
                                               [fn, ours](benchmark::State &state) { fn(state, ours); });
        b->ArgName("bytes");
        for (int64_t n : sizes)
            b->Arg(n);
    }
}

void RegisterPairs()
{
    Pair("DES_ECB", {8, 512}, [](benchmark::State &s, bool ours) { DesEcb(s, ours, false); });
    Pair("TDES_ECB", {8, 512}, [](benchmark::State &s, bool ours) { DesEcb(s, ours, true); });
    Pair("SingleMAC", {1024}, [](benchmark::State &s, bool ours) { Mac(s, ours, false); });
    Pair("TripleMAC", {1024}, [](benchmark::State &s, bool ours) { Mac(s, ours, true); });
    Pair("SHA1", {64, 1024, 1 << 20}, Sha1);
    for (DesPath path : {DesPath::kBlockwise, DesPath::kBitslice64, DesPath::kBitsliceSse2, DesPath::kBitsliceAvx2,
                         DesPath::kBitsliceAvx512, DesPath::kBytesAvx512}) {
        auto *b = benchmark::RegisterBenchmark((std::string("DES_ECB_path_") + DesPathName(path)).c_str(),
                                               [path](benchmark::State &state) { DesEcbPath(state, path); });
        b->ArgName("bytes");
        for (int64_t n : {64, 96, 128, 160, 192, 256, 512, 1024, 2048, 4096}) {
            b->Arg(n);
            PathNames().push_back(std::string("DES_ECB_path_") + DesPathName(path) + "/bytes:" + std::to_string(n));
        }
    }
    Pair("BinToCHex", {1024}, Encode);
    Pair("CHexToBin", {1024}, Decode);
}

// Keeps each run's time so that the pairs can be compared at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        // One time per benchmark: the run itself, or the median when the runs
        // are repeated (the aggregates come after the runs).
        for (const Run &r : runs) {
            if (r.error_occurred)
                continue;
            if (r.run_type == Run::RT_Iteration || r.aggregate_name == "median") {
                times_[r.run_name.str()] = r.GetAdjustedCPUTime();
            }
        }
    }
    void PrintRatios() const
    {
        std::printf(
            "\n| operation | bytes | ours (ns) | OpenSSL (ns) | ratio ours/OpenSSL |\n|---|---:|---:|---:|---:|\n");
        for (const std::string &name : PairNames()) {
            const size_t at = name.find("_ours");
            std::string other = name;
            other.replace(at, 5, "_openssl");
            auto ours = times_.find(name), theirs = times_.find(other);
            if (ours == times_.end() || theirs == times_.end())
                continue;
            // name looks like "DES_ECB_ours/bytes:8"
            const std::string op = name.substr(0, at), bytes = name.substr(name.rfind(':') + 1);
            std::printf("| %s | %s | %.1f | %.1f | %.2f |\n", op.c_str(), bytes.c_str(), ours->second, theirs->second,
                        ours->second / theirs->second);
        }
        std::printf("\n| DES ECB path | bytes | ns |\n|---|---:|---:|\n");
        for (const std::string &name : PathNames()) {
            auto t = times_.find(name);
            if (t == times_.end())
                continue;
            const size_t slash = name.rfind('/');
            std::printf("| %s | %s | %.1f |\n", name.substr(13, slash - 13).c_str(),
                        name.substr(name.rfind(':') + 1).c_str(), t->second);
        }
    }

private:
    std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // Each export must agree with its OpenSSL counterpart before timing.
    uint8_t a[20], b[20];
    SHA1(Input().data(), 1000, a);
    openssl_side::Sha1(Input().data(), 1000, b);
    uint8_t c[512], d[512];
    TripleDES(TALVEN_DES_MODE_ENCIPHER, kKey, 512, Input().data(), c);
    openssl_side::TripleDesEcbEncipher(kKey, Input().data(), 512, d);
    uint8_t m1[4], m2[4];
    TripleMAC(kKey, kIv, 1024, Input().data(), m1);
    openssl_side::RetailMac(kKey, kIv, Input().data(), 1024, m2);
    if (std::memcmp(a, b, 20) || std::memcmp(c, d, 512) || std::memcmp(m1, m2, 4)) {
        std::fprintf(stderr, "results differ from OpenSSL; not timing\n");
        return 1;
    }
    RegisterPairs();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    std::printf("\nSHA-1 compression used: %s\n", Sha1PathName(Sha1ActivePath()));
    std::printf("DES ECB of 512 bytes: %s; of 8 bytes: %s\n", DesPathName(DesChoosePath(64)),
                DesPathName(DesChoosePath(1)));
    benchmark::Shutdown();
    return 0;
}
