// SPDX-License-Identifier: BSD-3-Clause
#include "tools/latency_stats.h"

#include <algorithm>

namespace tool {

LatencySummary Summarise(std::vector<double> timesMs, double wallSeconds)
{
    LatencySummary s;
    s.count = timesMs.size();
    if (timesMs.empty())
        return s;
    std::sort(timesMs.begin(), timesMs.end());
    const size_t n = timesMs.size();
    s.minMs = timesMs.front();
    s.maxMs = timesMs.back();
    s.medianMs = n % 2 == 1 ? timesMs[n / 2] : (timesMs[n / 2 - 1] + timesMs[n / 2]) / 2;
    // Nearest rank: the smallest time that at least 99 % of the exchanges
    // did not exceed.
    const size_t rank = (99 * n + 99) / 100;
    s.p99Ms = timesMs[rank - 1];
    s.perSecond = wallSeconds > 0 ? static_cast<double>(n) / wallSeconds : 0;
    return s;
}

}  // namespace tool
