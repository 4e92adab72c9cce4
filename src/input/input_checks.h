#pragma once

#include <string>

#include "chromlat/model/distance_matrix.h"

// The checks of the inputs, made once they are read and before any work starts: each ends the
// run with its message and exit status 1, or returns the problem (empty when there is none).

// A chain needs two beads to move at all; refuses a coarse matrix with fewer rows, naming
// its file.
void check_coarse_rows(const DistanceMatrix& coarse, const std::string& path);

// Why N coarse beads cannot expand to exactly M high-resolution beads, or an empty text
// when they can: ten beads per segment, the last segment taking what is left.
std::string two_stage_size_problem(int bead_count, int fine_bead_count);
void check_two_stage_sizes(int bead_count, int fine_bead_count);

// -e against the 500 kb chain of N beads: its coordinates, below 5 N, grow by 10 x -e; at
// 1e6 and beyond the output's six significant digits no longer tell neighbouring beads apart.
constexpr double largest_written_coordinate = 1e6;  // lattice units
// coarse_size names a coarse bead's genomic size: ten bins with -contacts.
std::string expansion_reach_problem(double expansion_index, int bead_count,
                                    const std::string& coarse_size = "500 kb");
void check_expansion_reach(double expansion_index, int bead_count, const std::string& coarse_size = "500 kb");

// What the engine needs of a target matrix before it anneals a chain against it. Each problem
// is a "File :< path >..." message.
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
void check_target_matrix(const DistanceMatrix& targets, const std::string& path, bool cooled);
