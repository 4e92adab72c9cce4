#pragma once

#include <chrono>

#include "chromlat/output/run_record.h"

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

    // The next lap also counts these seconds, of a phase split by another.
    void carry(double seconds) {
        last_ -= std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(seconds));
    }

private:
    std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
};

// Adds the phase that just ended to the record, when there is one.
inline void note_phase(Run_record* record, const char* phase, Phase_clock& clock) {
    const double seconds = clock.lap();
    if (record != nullptr) record->phases.push_back(Phase_time{phase, seconds});
}
