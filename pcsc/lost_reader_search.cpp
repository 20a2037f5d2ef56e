// SPDX-License-Identifier: BSD-3-Clause
#include "pcsc/lost_reader_search.h"

#include <chrono>

namespace pcsc {

void LostReaderSearch::Start(uint64_t nowMs)
{
    // The first poll after the loss searches (the reader may be back at once).
    next_ = nowMs;
    pause_ = kFirstPauseMs;
    haveFingerprint_ = false;
}

bool LostReaderSearch::Due(uint64_t nowMs, bool known, uint64_t fingerprint)
{
    const bool changed = known && (!haveFingerprint_ || fingerprint != fingerprint_);
    if (!changed && nowMs < next_)
        return false;
    // A change starts the back-off afresh; a search without one lengthens it.
    pause_ = changed ? kFirstPauseMs : (pause_ * 2 > kLongestPauseMs ? kLongestPauseMs : pause_ * 2);
    next_ = nowMs + pause_;
    haveFingerprint_ = known;
    fingerprint_ = fingerprint;
    return true;
}

uint64_t MonotonicMs()
{
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

}  // namespace pcsc
