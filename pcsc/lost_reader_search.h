// SPDX-License-Identifier: BSD-3-Clause
// When to look for a lost reader again. pcscd polls presence about every
// 0.4 s, and a search asks every USB disk for INQUIRY and the reader's
// identity under the all-slots lock; so a search runs when the set of
// devices that may be readers has changed since the last one (the system's
// device list tells, nothing is sent), and otherwise only after a back-off
// that doubles from kFirstPauseMs to kLongestPauseMs (a reader that came
// back but did not answer yet is found by a later one).
#ifndef TALVEN_PCSC_LOST_READER_SEARCH_H
#define TALVEN_PCSC_LOST_READER_SEARCH_H

#include <cstdint>

namespace pcsc {

class LostReaderSearch {
public:
    static constexpr uint64_t kFirstPauseMs = 400;
    static constexpr uint64_t kLongestPauseMs = 6400;

    // The reader was just lost, at nowMs.
    void Start(uint64_t nowMs);
    // Whether to search at nowMs, given the devices' fingerprint (known:
    // false when the system cannot tell). A true answer counts as the search.
    bool Due(uint64_t nowMs, bool known, uint64_t fingerprint);

private:
    uint64_t next_ = 0;  // no search before this time, unless the devices changed
    uint64_t pause_ = kFirstPauseMs;
    bool haveFingerprint_ = false;
    uint64_t fingerprint_ = 0;  // as at the last search
};

// Milliseconds of a monotonic clock.
uint64_t MonotonicMs();

}  // namespace pcsc

#endif
