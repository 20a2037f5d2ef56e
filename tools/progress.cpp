// SPDX-License-Identifier: BSD-3-Clause
#include "tools/progress.h"

#include <cstdio>
#include <iostream>

#if defined(_WIN32)
#  include <io.h>
#  define TALVEN_ISATTY(fd) _isatty(fd)
#else
#  include <unistd.h>
#  define TALVEN_ISATTY(fd) isatty(fd)
#endif

namespace tool {
namespace {

// A run shorter than this shows nothing; after it, the line is redrawn at
// most this often.
constexpr auto kFirstDraw = std::chrono::milliseconds(300);
constexpr auto kRedraw = std::chrono::milliseconds(100);

}  // namespace

bool IsStandardErrorTerminal(const std::ostream &err) { return &err == &std::cerr && TALVEN_ISATTY(2) != 0; }

bool IsStandardOutputTerminal(const std::ostream &out) { return &out == &std::cout && TALVEN_ISATTY(1) != 0; }

Progress::Progress(std::ostream &err, bool enabled, std::string label, size_t total)
    : err_(err), enabled_(enabled && total > 1), label_(std::move(label)), total_(total), start_(Clock::now()),
      lastDrawn_(start_)
{}

Progress::~Progress() { Finish(); }

void Progress::Update(size_t done, Clock::time_point now)
{
    if (!enabled_ || now - start_ < kFirstDraw || (drawn_ && now - lastDrawn_ < kRedraw))
        return;
    char text[128];
    std::snprintf(text, sizeof text, "%s %zu/%zu (%zu%%)", label_.c_str(), done, total_,
                  total_ == 0 ? 0 : done * 100 / total_);
    std::string line = text;
    // Blanks over whatever a longer line left.
    const size_t width = line.size();
    if (width < width_)
        line.append(width_ - width, ' ');
    width_ = width > width_ ? width : width_;
    err_ << "\r" << line;
    err_.flush();
    drawn_ = true;
    lastDrawn_ = now;
}

void Progress::Finish()
{
    if (!drawn_)
        return;
    err_ << "\r" << std::string(width_, ' ') << "\r";
    err_.flush();
    drawn_ = false;
}

}  // namespace tool
