#pragma once

#include <cstdint>
#include <ostream>

#include "chromlat/driver/options.h"
#include "chromlat/engine/refinement.h"
#include "chromlat/model/distance_matrix.h"
#include "chromlat/model/simulation.h"

// The run's one Simulation. The matrices are moved in: the driver keeps no copy. The fine
// matrix is empty in the single-stage mode.
Simulation build_simulation(const Options& options, DistanceMatrix coarse, DistanceMatrix fine);
// The same on matrices shared with other runs.
Simulation build_simulation(const Options& options, Shared_targets coarse, Shared_targets fine);

// The refinement as -rwindow, -rsweeps and -rt set it; the rest at the refinement's defaults.
Refinement_settings refinement_settings(const Options& options);

// The -seed value, or a fresh one from the system's entropy source (the clock when there
// is none). check_options has already refused a -seed that is not a number.
std::uint32_t choose_seed(const Options& options);

// Seeds the simulation's generator and prints the "Random seed: " line, so that any run can
// be replayed with -seed.
void seed_run(Simulation& simulation, std::uint32_t seed, std::ostream& out);
