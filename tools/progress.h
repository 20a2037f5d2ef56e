// SPDX-License-Identifier: BSD-3-Clause
// A progress line on standard error for long runs ("ping 4200/10000"),
// redrawn in place at most a few times a second and wiped at the end. It
// shows only when standard error is a terminal and the run has lasted a
// moment, so pipes, logs and short runs never see it.
#ifndef TALVEN_TOOLS_PROGRESS_H
#define TALVEN_TOOLS_PROGRESS_H

#include <chrono>
#include <cstddef>
#include <ostream>
#include <string>

namespace tool {

// Whether err is the process's standard error and that is a terminal.
bool IsStandardErrorTerminal(const std::ostream &err);
// Whether out is the process's standard output and that is a terminal (a
// command that prints as it goes then shows no progress line among it).
bool IsStandardOutputTerminal(const std::ostream &out);

class Progress {
public:
    using Clock = std::chrono::steady_clock;

    Progress(std::ostream &err, bool enabled, std::string label, size_t total);
    ~Progress();
    Progress(const Progress &) = delete;
    Progress &operator=(const Progress &) = delete;

    // done of total steps are finished.
    void Update(size_t done) { Update(done, Clock::now()); }
    // The same at a given time (tests).
    void Update(size_t done, Clock::time_point now);
    // Wipes the line if one was drawn.
    void Finish();

private:
    std::ostream &err_;
    bool enabled_;
    std::string label_;
    size_t total_;
    Clock::time_point start_;
    Clock::time_point lastDrawn_;
    bool drawn_ = false;
    size_t width_ = 0;
};

}  // namespace tool

#endif
