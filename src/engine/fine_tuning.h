#pragma once

#include <ostream>

#include "chromlat/engine/refinement.h"
#include "chromlat/model/simulation.h"

inline constexpr long long fine_tuning_steps_per_bead = 5;

// 5 M steps; the results are not counted and the temperature stays fixed.
template <class Step>
void run_fine_tuning_steps(Step& step, int fine_bead_count) {
    const long long steps = fine_tuning_steps_per_bead * fine_bead_count;
    for (long long made = 0; made < steps; ++made) step();
}

struct Fine_tuning_outcome {
    long long steps = 0;
    long long accepted = 0;  // moves kept
};

// Anneals the high-resolution chain at the fixed fine-tuning temperature; progress goes to out.
Fine_tuning_outcome fine_tune(Simulation& simulation, double fine_temperature, std::ostream& out);

// The fine-tuning done as a refinement (engine/refinement.h): the same opening and closing
// lines, the refinement's lines between them.
Refinement_outcome fine_tune_by_refinement(Simulation& simulation, const Refinement_settings& settings,
                                           std::ostream& out);
