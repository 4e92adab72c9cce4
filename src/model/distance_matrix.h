#pragma once

#include <vector>

// Rows of doubles; element [i][j] is row i, column j, both from 0. As a target matrix,
// row and column i stand for the bead at chain position i + 1.
using DistanceMatrix = std::vector<std::vector<double>>;
