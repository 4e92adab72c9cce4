#pragma once

#include <string>

#include "model/distance_matrix.h"

// What the engine needs of a target matrix before it anneals a chain against it, checked
// once the matrix is read. Each problem is a "File :< path >..." message; empty when none.
//
// - Some off-diagonal target is positive: with none there is nothing to fit.
// - Every positive target lies within [smallest_target, largest_target]: beyond them the
//   cost's squares overflow or vanish and every move looks the same (NaN or infinity).
// - For a matrix the cooling anneals, one of the two targets of a pair, [i][j] and [j][i], is
//   more than twice the other, or only one is positive, for at most one restrained pair in
//   ten (or at most one pair per bead): each bead follows its own row, and when the rows disagree that much
//   the beads chase each other at every temperature and the cooling may never stop.

constexpr double smallest_target = 1e-150;  // lattice units
constexpr double largest_target = 1e150;    // lattice units
constexpr double asymmetric_ratio = 2.0;
constexpr double asymmetric_pair_share = 0.1;

std::string target_matrix_problem(const DistanceMatrix& targets, const std::string& path, bool cooled);

// Ends the run with the problem's message and exit status 1 when there is one.
void check_target_matrix(const DistanceMatrix& targets, const std::string& path, bool cooled);
