#pragma once

#include <cstddef>

#include "chromlat/model/distance_matrix.h"
#include "chromlat/model/simulation.h"

// The one-bead cost of the bead at position bead (1-based) against beads 1 .. bead_total
// of the chain the selector names (2.0: the high-resolution chain, anything else: the coarse
// one), its row of targets giving the target distances.
double calculate_cost1(const Simulation& simulation, double bead, double selector,
                       const DistanceMatrix& targets, double bead_total);
// The same over a block; entries the block lacks carry no restraint.
double calculate_cost1(const Simulation& simulation, double bead, double selector,
                       const Target_block& targets, double bead_total);

// The all-pairs cost of beads 1 .. bead_count of a chain: the sum over pairs i < j of
// ((d - t) / t)^2, t from the targets; pairs with a target of zero or less left out.
double all_pairs_cost(const Double_list& chain, const Target_block& targets, int bead_count);

// Ends the run with a message when a matrix has fewer rows or columns than a chain of
// bead_total beads reads: the engine never guesses at targets it was not given.
void require_target_shape(std::size_t rows, std::size_t columns, std::size_t bead_total);

// The all-pairs cost of the coarse chain against the simulation's target matrix.
double calculate_cost2(const Simulation& simulation);

// Off-diagonal targets of zero or less carry no restraint: the costs leave such pairs out.
// Returns how many off-diagonal entries of a matrix are left out that way.
long count_unrestrained_pairs(const DistanceMatrix& targets);
long count_unrestrained_pairs(const Target_block& targets);
