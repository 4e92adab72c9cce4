/*
 * Reports the progress of a long phase, rewriting one line on a terminal and adding lines to a
 * log. The clock starts at construction, update drops calls that come too early or change nothing,
 * and the destructor closes a line left open. shown_percent_ ties these together: -1 means nothing
 * has been written yet.
 */
#include "chromlat/messages/progress_line.h"

#include <unistd.h>

#include <iomanip>
#include <iostream>
#include <sstream>
#include <utility>

namespace {

constexpr int log_step_percent = 10;  // a log gets a line at every tenth of the phase

bool is_terminal(const std::ostream& out) { return &out == &std::cout && ::isatty(STDOUT_FILENO) == 1; }

}  // namespace

Progress_line::Progress_line(std::ostream& out, std::string phase, std::chrono::milliseconds delay)
    : Progress_line(out, std::move(phase), delay, is_terminal(out)) {}

Progress_line::Progress_line(std::ostream& out, std::string phase, std::chrono::milliseconds delay,
                             bool in_place)
    : out_(out), phase_(std::move(phase)), delay_(delay), in_place_(in_place) {}

Progress_line::~Progress_line() {
    // Log lines already end in a line feed, so only a rewritten line needs one here.
    if (in_place_ && shown_percent_ >= 0) out_ << std::endl;
}

void Progress_line::update(std::size_t done, std::size_t total) {
    const auto elapsed = std::chrono::steady_clock::now() - start_;
    if (elapsed < delay_ || total == 0) return;
    int percent = static_cast<int>(100 * done / total);
    // Rounded down to a tenth: 37 of 80 is 46 percent, which a log shows as 40, and calls up to 49
    // percent then add no line.
    if (!in_place_) percent -= percent % log_step_percent;
    if (percent == shown_percent_) return;
    const double seconds = std::chrono::duration<double>(elapsed).count();
    // Formatted apart: the transcript's stream keeps its own precision for the lines that follow.
    std::ostringstream line;
    // The carriage return is left out of the first line, and the padded percent keeps a rewrite
    // from being shorter than the text it covers.
    line << (in_place_ && shown_percent_ >= 0 ? "\r" : "") << phase_ << ": " << std::setw(3) << percent
         << "% done, " << std::fixed << std::setprecision(0) << seconds << " s elapsed";
    if (!in_place_) line << '\n';
    out_ << line.str() << std::flush;
    shown_percent_ = percent;
}
