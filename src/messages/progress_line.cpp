#include "chromlat/messages/progress_line.h"

#include <iomanip>
#include <sstream>
#include <utility>

Progress_line::Progress_line(std::ostream& out, std::string phase, std::chrono::milliseconds delay)
    : out_(out), phase_(std::move(phase)), delay_(delay) {}

Progress_line::~Progress_line() {
    if (shown_percent_ >= 0) out_ << std::endl;
}

void Progress_line::update(std::size_t done, std::size_t total) {
    const auto elapsed = std::chrono::steady_clock::now() - start_;
    if (elapsed < delay_ || total == 0) return;
    const int percent = static_cast<int>(100 * done / total);
    if (percent == shown_percent_) return;
    const double seconds = std::chrono::duration<double>(elapsed).count();
    // Formatted apart: the transcript's stream keeps its own precision for the lines that follow.
    std::ostringstream line;
    line << (shown_percent_ >= 0 ? "\r" : "") << phase_ << ": " << std::setw(3) << percent << "% done, "
         << std::fixed << std::setprecision(0) << seconds << " s elapsed";
    out_ << line.str() << std::flush;
    shown_percent_ = percent;
}
