#pragma once

#include <string>

#include "model/distance_matrix.h"

// A chain needs two beads to move at all; refuses a coarse matrix with fewer rows, naming
// its file, with exit status 1.
void check_coarse_rows(const DistanceMatrix& coarse, const std::string& path);

// Why N coarse beads cannot expand to exactly M high-resolution beads, or an empty text
// when they can: ten beads per segment, the last segment taking what is left.
std::string two_stage_size_problem(int bead_count, int fine_bead_count);

// Ends the run with that message and exit status 1 when there is a problem.
void check_two_stage_sizes(int bead_count, int fine_bead_count);
