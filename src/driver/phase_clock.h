#pragma once

#include <chrono>

#include "model/run_record.h"

// Wall-clock time of the phases of a run.
class Phase_clock {
public:
    // Seconds since the clock was made or last lapped.
    double lap() {
        const auto now = std::chrono::steady_clock::now();
        const double seconds = std::chrono::duration<double>(now - last_).count();
        last_ = now;
        return seconds;
    }

private:
    std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
};

// Adds the phase that just ended to the record, when there is one.
inline void note_phase(Run_record* record, const char* phase, Phase_clock& clock) {
    const double seconds = clock.lap();
    if (record != nullptr) record->phases.push_back(Phase_time{phase, seconds});
}
