#pragma once

#include <cstddef>
#include <vector>

#include "chromlat/model/distance_matrix.h"
#include "chromlat/targets/balancing.h"

// A bin without data has no target: the completion reaches it along the chain, but a path length
// to it would be a guess the model then shows as a measured position. Its bead is placed between
// its flanks after each stage instead (engine/masked_placement.h).

// Every pair of a masked bin set to 0, unrestrained.
void clear_masked_targets(DistanceMatrix& targets, const Bin_mask& masked);

// The same on a band: (i, i + k) at [i * width + k - 1], k = 1 .. width.
void clear_masked_band(std::vector<double>& band, std::size_t width, const Bin_mask& masked);
