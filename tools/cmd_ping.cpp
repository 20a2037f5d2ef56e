// SPDX-License-Identifier: BSD-3-Clause
// talven ping: N exchanges of one harmless APDU (SELECT of the master file
// unless another is given), then how long they took: least, median, 99th
// percentile, greatest, and exchanges per second.
#include <chrono>
#include <cstdio>
#include <map>

#include "tools/apdu_text.h"
#include "tools/card_status.h"
#include "tools/commands.h"
#include "tools/exchange_chain.h"
#include "tools/exit_codes.h"
#include "tools/interrupt.h"
#include "tools/json.h"
#include "tools/latency_stats.h"
#include "tools/progress.h"
#include "tools/reader_session.h"
#include "tools/status_words.h"

namespace tool {
namespace {

// SELECT of the MF by its identifier, no response data asked for.
const char kDefaultPing[] = "00 A4 00 0C 02 3F 00";
constexpr long kDefaultCount = 100;
constexpr long kMaxCount = 1000000;

std::string Ms(double ms)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", ms);
    return text;
}

}  // namespace

int RunPing(Context &c)
{
    if (c.args.positional.size() > 1)
        throw ToolError{kExitUsage, "talven ping takes at most one APDU (quote an APDU that holds blanks)"};
    const Bytes apdu = ParseCommandApdu(c.args.positional.empty() ? kDefaultPing : c.args.positional[0], "APDU");
    const long count = ParseNumber(c.args.Value("count", std::to_string(kDefaultCount)), "--count", 1, kMaxCount);
    const ReaderChoice choice = ChooseReader(c.args);
    const ReaderName name = ParseReaderName(choice.name);
    ReaderSession session(c.api, name, choice.mode);

    using Clock = std::chrono::steady_clock;
    std::vector<double> times;
    times.reserve(static_cast<size_t>(count));
    std::map<int, long> answers;  // status word -> how often
    Progress progress(c.err, c.progress, "ping", static_cast<size_t>(count));
    const auto begin = Clock::now();
    for (long i = 0; i < count && !Interrupted(); ++i) {
        const auto start = Clock::now();
        const ExchangeStep s = ExchangeOnce(c.api, session.Slot(), apdu);
        const auto end = Clock::now();
        if (s.sw == kSwTunnelFailure)
            RequireSuccess(s.sw, "exchange " + std::to_string(i + 1) + " of " + std::to_string(count));
        times.push_back(std::chrono::duration<double, std::milli>(end - start).count());
        ++answers[s.sw];
        progress.Update(static_cast<size_t>(i + 1));
    }
    const double wall = std::chrono::duration<double>(Clock::now() - begin).count();
    progress.Finish();
    // Interrupted: the statistics of the exchanges made, then the error.
    const std::string stopped =
        " after " + std::to_string(times.size()) + " of " + std::to_string(count) + " exchanges";
    if (times.empty())
        StopIfInterrupted(stopped);
    const LatencySummary l = Summarise(times, wall);

    if (c.json) {
        std::vector<std::string> sws;
        sws.reserve(answers.size());
        for (const auto &a : answers)
            sws.push_back(JsonObject()
                              .Add("sw",
                                   HexCompact(std::vector<uint8_t>{static_cast<uint8_t>(a.first >> 8),
                                                                   static_cast<uint8_t>(a.first)}))
                              .Add("count", a.second)
                              .Text());
        c.out << JsonObject()
                     .Add("reader", name.display)
                     .Add("apdu", HexCompact(apdu))
                     .Add("count", static_cast<long>(l.count))
                     .AddRaw("min_ms", Ms(l.minMs))
                     .AddRaw("median_ms", Ms(l.medianMs))
                     .AddRaw("p99_ms", Ms(l.p99Ms))
                     .AddRaw("max_ms", Ms(l.maxMs))
                     .AddRaw("per_second", Ms(l.perSecond))
                     .Add("complete", l.count == static_cast<size_t>(count))
                     .AddRaw("answers", JsonArray(sws))
                     .Text()
              << "\n";
        StopIfInterrupted(stopped);
        return kExitOk;
    }
    c.out << "ping " << name.display << ": " << l.count << " exchanges of " << HexSpaced(apdu) << "\n";
    c.out << "min " << Ms(l.minMs) << " ms, median " << Ms(l.medianMs) << " ms, p99 " << Ms(l.p99Ms) << " ms, max "
          << Ms(l.maxMs) << " ms\n";
    char rate[32];
    std::snprintf(rate, sizeof rate, "%.0f", l.perSecond);
    c.out << rate << " exchanges per second\n";
    for (const auto &a : answers)
        c.out << "answer " << SwDescription(a.first) << ": " << a.second << "\n";
    StopIfInterrupted(stopped);
    return kExitOk;
}

}  // namespace tool
