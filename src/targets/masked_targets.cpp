/*
 * Sets to 0, meaning no target, the entries that touch a masked bin, in a full matrix or in a
 * band.
 */
#include "chromlat/targets/masked_targets.h"

void clear_masked_targets(DistanceMatrix& targets, const Bin_mask& masked) {
    for (std::size_t i = 0; i < targets.size(); ++i) {
        for (std::size_t j = 0; j < targets[i].size(); ++j)
            if (i != j && (masked[i] || masked[j])) targets[i][j] = 0.0;
    }
}

void clear_masked_band(std::vector<double>& band, std::size_t width, const Bin_mask& masked) {
    const std::size_t beads = masked.size();
    for (std::size_t i = 0; i < beads; ++i) {
        // With width 3, pair (2, 4) has k = 2 and sits at 2 * 3 + 2 - 1 = 7.
        for (std::size_t k = 1; k <= width && i + k < beads; ++k)
            if (masked[i] || masked[i + k]) band[i * width + k - 1] = 0.0;
    }
}
