#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "chromlat/model/point.h"

// Row i of a complete, symmetric target matrix of n beads: n targets, row(i)[i] ignored.
using Target_row = std::function<const double*(std::size_t i)>;

// Points in three dimensions whose distances follow the targets: the classical scaling, the top
// three eigenvectors of -1/2 J D^2 J scaled by the roots of their eigenvalues, found by subspace
// iteration. The matrix is never formed: each round reads the targets once, squaring them as it
// goes, so it costs n^2 reads a round and no memory beyond the points. Deterministic, with the
// same points on any number of threads.
std::vector<Point> classical_scaling(std::size_t n, const Target_row& row, int threads = 1);

// The same for the beads listed (indices into the rows, each row read at the listed columns): the
// points of beads[k] at k.
std::vector<Point> classical_scaling(const std::vector<std::size_t>& beads, const Target_row& row,
                                     int threads = 1);

// Calls part(first, last) for ranges of rows covering [0, n) on up to `threads` threads; each row
// is computed alone, in the same order on any number of threads.
void each_row_share(std::size_t n, int threads,
                    const std::function<void(std::size_t first, std::size_t last)>& part);
