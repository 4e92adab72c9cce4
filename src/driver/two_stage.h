#pragma once

#include <string>

#include "model/simulation.h"

// 5 M steps; the results are not counted and the temperature stays fixed.
template <class Step>
void run_fine_tuning_steps(Step& step, int fine_bead_count) {
    const long long steps = 5LL * fine_bead_count;
    for (long long made = 0; made < steps; ++made) step();
}

// Turns the annealed coarse chain into the high-resolution chain.
void expand_coarse_chain(Simulation& simulation, double resolution);

// Anneals the high-resolution chain at the fixed fine-tuning temperature.
void fine_tune(Simulation& simulation, double fine_temperature);

// Writes the high-resolution file; when it cannot be opened, says so and writes the lines
// to standard output instead, so the work is not lost. Returns whether the file was written.
bool write_high_resolution(const Simulation& simulation, const std::string& path);
