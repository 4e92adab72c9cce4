#pragma once

#include <memory>
#include <utility>
#include <vector>

// Rows of doubles; element [i][j] is row i, column j, both from 0. As a target matrix,
// row and column i stand for the bead at chain position i + 1.
using DistanceMatrix = std::vector<std::vector<double>>;

// A target matrix read once and shared read-only by every run annealed against it, so that
// an ensemble holds one copy whatever its size.
using Shared_targets = std::shared_ptr<const DistanceMatrix>;

inline Shared_targets share_targets(DistanceMatrix targets) {
    return std::make_shared<const DistanceMatrix>(std::move(targets));
}
