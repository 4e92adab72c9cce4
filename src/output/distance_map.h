#pragma once

#include <cstddef>
#include <vector>

#include "chromlat/model/distance_matrix.h"
#include "chromlat/model/double_list.h"
#include "chromlat/model/target_block.h"

// Target and model distances averaged over square blocks of beads, so that a picture of a
// long chain stays small: cells x cells blocks, row-major. A target cell holds the mean over
// its restrained pairs (NaN when it has none); a model cell the mean over its pairs of
// different beads (NaN when it has none, as the diagonal cell of a one-bead block).
struct Distance_map {
    std::size_t cells = 0;
    std::vector<double> target;
    std::vector<double> model;
};

// The cell, from 0, that bead (from 0) of a chain of beads falls in on a map of cells cells.
std::size_t cell_of_bead(std::size_t bead, std::size_t beads, std::size_t cells);

Distance_map downsample_distances(const Double_list& chain, const DistanceMatrix& targets,
                                  std::size_t max_cells);
Distance_map downsample_distances(const Double_list& chain, const Target_block& targets,
                                  std::size_t max_cells);
