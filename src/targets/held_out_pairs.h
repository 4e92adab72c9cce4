#pragma once

#include <cstdint>
#include <vector>

#include "chromlat/input/contact_matrix.h"
#include "chromlat/model/held_out_pair.h"
#include "chromlat/targets/balancing.h"

// -holdout leaves out pairs drawn from this seed, not from the run's: every run of an ensemble, and
// every -seed, fits and scores the same pairs.
inline constexpr std::uint32_t holdout_seed = 20270104;

// Draws about share of the measured pairs (i < j - 1, a count above 0) of unmasked bins from the
// seed, in row order, and removes them from shown (their count becomes 0 on both sides). Each pair
// is kept when the generator's next raw output falls below share x 2^32: std::mt19937 gives the
// same numbers on every platform.
std::vector<Held_out_pair> draw_held_out_pairs(Contact_matrix& shown, const Bin_mask& masked, double share,
                                               std::uint32_t seed);

// Each pair's smoothed contact: the mean over its 3 x 3 window of the pairs of unmasked bins that
// shown still holds (left-out pairs are not counted); the pairs must be in row order.
void smooth_held_out_pairs(std::vector<Held_out_pair>& pairs, const Contact_matrix& shown,
                           const Bin_mask& masked);
