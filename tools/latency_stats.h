// SPDX-License-Identifier: BSD-3-Clause
// What ping reports of its exchange times: least, median, 99th percentile
// (nearest rank), greatest, and exchanges per second of the whole run.
#ifndef TALVEN_TOOLS_LATENCY_STATS_H
#define TALVEN_TOOLS_LATENCY_STATS_H

#include <cstddef>
#include <vector>

namespace tool {

struct LatencySummary {
    size_t count = 0;
    double minMs = 0;
    double medianMs = 0;
    double p99Ms = 0;
    double maxMs = 0;
    double perSecond = 0;  // count over the wall time of the run
};

// times: one per exchange (at least one); wallSeconds: the run's length.
LatencySummary Summarise(std::vector<double> timesMs, double wallSeconds);

}  // namespace tool

#endif
