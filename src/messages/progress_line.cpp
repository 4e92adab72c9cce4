/*
 * Shows the progress of a long phase on one line, which update rewrites through a carriage return
 * and the destructor ends. A shown percentage of -1 means that nothing has been written yet.
 */
#include "messages/progress_line.h"

#include <iomanip>
#include <utility>

Progress_line::Progress_line(std::ostream& out, std::string phase) : out_(out), phase_(std::move(phase)) {}

Progress_line::~Progress_line() {
    if (shown_percent_ >= 0) out_ << std::endl;
}

void Progress_line::update(std::size_t done, std::size_t total) {
    const auto elapsed = std::chrono::steady_clock::now() - start_;
    if (elapsed < progress_delay || total == 0) return;
    // Multiplying before the integer division keeps the share: 1 of 3 gives 33, not 0.
    const int percent = static_cast<int>(100 * done / total);
    if (percent == shown_percent_) return;
    const double seconds = std::chrono::duration<double>(elapsed).count();
    out_ << (shown_percent_ >= 0 ? "\r" : "") << phase_ << ": " << std::setw(3) << percent << "% done, "
         << std::fixed << std::setprecision(0) << seconds << std::defaultfloat << " s elapsed" << std::flush;
    shown_percent_ = percent;
}
