#pragma once

#include "model/distance_matrix.h"

// Off-diagonal targets of zero or less carry no restraint: the costs leave such pairs out.
// Returns how many off-diagonal entries of a matrix are left out that way.
long count_unrestrained_pairs(const DistanceMatrix& targets);
