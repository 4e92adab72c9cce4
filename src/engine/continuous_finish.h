#pragma once

#include <cstddef>

#include "chromlat/model/double_list.h"
#include "chromlat/model/target_block.h"

// The continuous finish: the annealed chain taken off the lattice and fitted to its targets by
// weighted stress majorization. Each round moves every bead at once to the point that minimizes
// the majorizing function of the weighted stress, sum over restrained pairs of
// w (d - t)^2 with w = t^-weight_power, holding the other beads where they were; a round that
// raises the stress is taken again at half the step. Each bead's move reads only the previous
// round's chain, so the rounds come out the same on any number of threads.
struct Finish_settings {
    int max_rounds = 100;
    // Longer chains take fewer rounds: at most this many pair terms over all rounds, but at
    // least min_rounds rounds (at 1,000 beads with every pair restrained, 100 rounds).
    double pair_budget = 1e8;
    int min_rounds = 10;
    double tolerance = 1e-4;    // stop once a round lowers the stress by less than this share of it
    double weight_power = 2.0;  // a pair weighs t^-weight_power
    int threads = 1;
    // Kept by every round's chain: no bond longer than max_bond, no two beads closer than
    // exclusion_radius (0: no such limit). A round whose chain breaks one ends the finish.
    double max_bond = 0.0;  // lattice units; 0: no limit
    double exclusion_radius = 0.0;
};

struct Finish_outcome {
    int rounds = 0;  // rounds whose chain was kept
    double start_stress = 0.0;
    double end_stress = 0.0;
};

// Coordinates written from a finished chain are rounded to this step, so that every writer
// gives the same numbers; each is the double nearest its three-decimal text.
inline constexpr double finish_steps_per_unit = 1000;
inline constexpr double finish_coordinate_step = 1 / finish_steps_per_unit;  // lattice units

// The weighted stress of the chain against the targets (each row's restrained entries).
double weighted_stress(const Double_list& chain, const Target_block& targets, double weight_power);

// Fits chain to targets as above and rounds its coordinates to finish_coordinate_step, also when
// no round is kept.
Finish_outcome finish_chain(Double_list& chain, const Target_block& targets, const Finish_settings& settings);
