#pragma once

#include <vector>

#include "chromlat/model/distance_matrix.h"
#include "chromlat/model/point.h"

// Iterations of the quick fit: enough to rank target matrices against each other, far fewer
// than a model would need.
inline constexpr int quick_fit_iterations = 30;

// Points in three dimensions whose distances follow a complete, symmetric target matrix: the
// classical scaling of the targets (top three eigenvectors by subspace iteration), improved by
// iterations of stress majorisation (the Guttman transform, unit weights). Deterministic. For
// comparing target matrices by what they predict; the model itself comes from the annealing.
// The rows are shared out over up to `threads` threads, with the same points on any number.
std::vector<Point> stress_fit(const DistanceMatrix& targets, int iterations, int threads = 1);

double point_distance(const Point& a, const Point& b);
