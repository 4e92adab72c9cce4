#pragma once

// The integer cubic lattice the chains live on; distances are in lattice units.
inline constexpr int lattice_edge_per_bead = 5;                // N coarse beads live on a lattice 5 N wide
inline constexpr double min_bead_spacing = 2.0;                // no two placed beads come closer
inline constexpr double max_bond_length = 3.1622776601683795;  // sqrt(10): the longest bond of a placed bead
inline constexpr double forbidden_spacing =
    2.8284271247461903;  // 2 sqrt(2): never the spacing of placed beads

// In two stages every coarse bead stands for this many high-resolution beads (bins): the
// expansion makes each coarse segment this many beads but the last, which takes what is left.
inline constexpr int fine_beads_per_segment = 10;

// The two chains of a run, as the stage argument of Simulation::simulate_once names them.
inline constexpr int coarse_stage = 0;
inline constexpr int fine_stage = 2;  // any other value steps the coarse chain

// The one-bead cost weighs each term ((d - t) / t)^2 by this factor; the all-pairs cost does
// not. The estimated step's weights and its error bound are derived with it.
inline constexpr double one_bead_cost_scale = 1e-4;

// The -cost value that scores coarse moves with the all-pairs cost and prints it per level;
// any other value scores them with the one-bead cost, which is all the fine chain ever uses.
inline constexpr int all_pairs_cost_mode = 1;
inline constexpr int one_bead_cost_mode = 0;

// calculate_cost1's and around_pos's selector of the high-resolution chain; any other value
// selects the coarse one.
inline constexpr double fine_chain_selector = 2.0;
