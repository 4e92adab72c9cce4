#pragma once

#include <ostream>

#include "model/simulation.h"

// Every coarse segment becomes this many high-resolution beads, except the last, which takes
// what is left.
inline constexpr int fine_beads_per_segment = 10;

// The fewest high-resolution beads bead_count coarse beads can expand to: ten for every
// segment but the last, which needs at least its first bead and the closing one.
constexpr int fewest_fine_beads(int bead_count) { return fine_beads_per_segment * (bead_count - 2) + 2; }

// The expansion scales the coarse coordinates by this times the expansion index (-e).
inline constexpr double anchor_scale_per_index = 10.0;

// Turns the annealed coarse chain into the high-resolution chain; progress goes to out.
void expand_coarse_chain(Simulation& simulation, double resolution, std::ostream& out);
