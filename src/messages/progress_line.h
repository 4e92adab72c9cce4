#pragma once

#include <chrono>
#include <cstddef>
#include <ostream>
#include <string>

// One line of progress for a long phase of a contact run: nothing while the phase is shorter
// than progress_delay, then "PHASE: P% done, S s elapsed", rewritten in place as the phase goes
// on and ended with a line feed once it is over. Written to a log (standard output that is no
// terminal, or any other stream), each tenth of the phase gets a line of its own instead. Short
// runs, and so every run from -i, print nothing.
class Progress_line {
public:
    static constexpr std::chrono::seconds progress_delay{3};

    Progress_line(std::ostream& out, std::string phase, std::chrono::milliseconds delay = progress_delay);
    // in_place: rewrite one line (a terminal) rather than add one per tenth (a log).
    Progress_line(std::ostream& out, std::string phase, std::chrono::milliseconds delay, bool in_place);
    Progress_line(const Progress_line&) = delete;
    Progress_line& operator=(const Progress_line&) = delete;
    ~Progress_line();  // ends the line, when one was begun

    // The share done is done / total; written when a whole percent has passed since the last.
    void update(std::size_t done, std::size_t total);

private:
    std::ostream& out_;
    std::string phase_;
    std::chrono::milliseconds delay_;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    bool in_place_;
    int shown_percent_ = -1;
};
