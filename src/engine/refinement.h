#pragma once

#include <cstddef>
#include <ostream>
#include <vector>

#include "chromlat/engine/cost_kernels.h"
#include "chromlat/model/double_list.h"
#include "chromlat/model/simulation.h"
#include "chromlat/model/target_block.h"

// Refinement of the high-resolution chain: a geometric cooling of one-bead moves whose cost
// takes only the beads within a window along the chain, so that a step costs the same at
// any chain length and the whole cooling grows linearly with it. The window fits the local
// shape of the chain; its large-scale shape stays that of the expanded coarse chain.
struct Refinement_settings {
    int window = 10;                 // beads on either side of a bead whose targets it is fitted to
    int sweeps_per_level = 20;       // moves per bead at each temperature level
    double start_temperature = 1.0;  // of the windowed cost, which has no one_bead_cost_scale factor
    double end_temperature = 0.001;  // the last level runs at or above this temperature
    double cooling_factor = 0.8;     // temperature ratio of consecutive levels
    double bond_weight = 3.0;        // weight of the terms of consecutive beads; the others weigh 1
    // 0: one random bead of the whole chain at a time, from the simulation's generator. From 1:
    // disjoint segments of the chain at once on that many threads, by a schedule the seed alone
    // fixes (engine/parallel_refinement.h), so that any number gives the same chain.
    int segment_threads = 0;
};

struct Refinement_outcome {
    int levels = 0;
    long long moves = 0;
    long long accepted = 0;
    double start_cost = 0.0;  // windowed cost of the whole chain before and after
    double end_cost = 0.0;
};

// The windowed cost of the bead at index bead placed at site: the sum of ((d - t) / t)^2
// over the beads j != bead with |j - bead| <= window whose target t is above 0, the terms
// of its chain neighbours multiplied by the bond weight.
double windowed_cost(const Double_list& chain, const Target_block& targets, std::size_t bead,
                     const Refinement_settings& settings, const Point& site);

// Both windowed costs of a move of bead from one site to another, in one pass over its window.
Paired_costs windowed_move_costs(const Double_list& chain, const Target_block& targets, std::size_t bead,
                                 const Refinement_settings& settings, const Point& from, const Point& to);

// The windowed cost of the whole chain: every restrained pair at most window beads apart, once.
double windowed_chain_cost(const Double_list& chain, const Target_block& targets,
                           const Refinement_settings& settings);

// The temperatures of the cooling's levels, from the start down to the last at or above the end;
// none unless the cooling factor lies between 0 and 1.
std::vector<double> refinement_temperatures(const Refinement_settings& settings);

// Cools the fine chain against the fine targets with the simulation's generator, candidate
// moves, bond limit and excluded volume. Prints its settings and a summary line.
Refinement_outcome refine_fine_chain(Simulation& simulation, const Refinement_settings& settings,
                                     std::ostream& out);
