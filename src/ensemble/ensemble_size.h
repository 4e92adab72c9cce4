#pragma once

#include <string>

// The cores this process may run on: those of its CPU affinity mask (what a batch scheduler
// grants), else what the machine reports, at least 1.
int available_cores();

// -threads may ask for at most this many threads per core.
constexpr int max_threads_per_core = 4;

// -runs asks for at most this many structures: their files (two or more a run) all go into
// one folder, and the check of their paths before any work holds each of them.
constexpr int most_runs = 100000;

struct Ensemble_size {
    int runs = 1;     // K
    int threads = 1;  // P, already resolved: 0 has become the core count
};

// Reads the -runs and -threads values (decimal digits only). Returns the message that
// refuses them, or an empty string when both are fine and size holds them: K is 1 to most_runs;
// P is 0 (every core) or from 1 to max_threads_per_core x cores.
std::string read_ensemble_size(const std::string& runs_text, const std::string& threads_text, int cores,
                               Ensemble_size& size);
