#pragma once

#include "chromlat/driver/run_plan.h"
#include "chromlat/model/double_list.h"
#include "chromlat/model/simulation.h"
#include "chromlat/model/target_block.h"
#include "chromlat/output/coordinate_fields.h"

// The chain a run writes, scores and reports is the high-resolution one in two stages and the
// coarse one otherwise; every choice between the two goes through final_of.
template <typename T>
const T& final_of(const Run_plan& plan, const T& coarse, const T& fine) {
    return plan.two_stage ? fine : coarse;
}
template <typename T>
T& final_of(const Run_plan& plan, T& coarse, T& fine) {
    return plan.two_stage ? fine : coarse;
}

struct Final_chain {
    const Double_list& chain;
    const Target_block& targets;  // those it was annealed against
    int beads;
};

inline Final_chain final_chain_of(const Run_plan& plan, const Simulation& simulation) {
    return Final_chain{final_of(plan, simulation.chain, simulation.fine_chain),
                       simulation.targets_of(final_of(plan, coarse_stage, fine_stage)),
                       final_of(plan, simulation.bead_count, simulation.fine_bead_count)};
}

// How the final chain's coordinates are written: with three decimals after the continuous finish.
inline Coordinate_style final_coordinate_style(const Run_plan& plan) {
    return plan.finishes ? Coordinate_style::decimals : Coordinate_style::lattice;
}
