#pragma once

#include <cstddef>
#include <vector>

#include "chromlat/model/double_list.h"
#include "chromlat/model/held_out_pair.h"

// How well the pairs left out of the fit are predicted, each score a rank correlation with their
// balanced contacts turned so that higher is better; NaN where undefined (fewer than two pairs, or
// a constant side).
struct Held_out_scores {
    std::size_t pairs = 0;
    double spearman = 0.0;                // -Spearman(model distance, contact)
    double genomic_distance = 0.0;        // -Spearman(|i - j|, contact): what a chain of no shape predicts
    double smoothed_map = 0.0;            // Spearman(3 x 3 mean of the map the fit saw, contact)
    std::vector<double> model_distances;  // per pair, in the pairs' order
};

// The scores of the chain (the beads are the bins of the pairs) on the left-out pairs.
Held_out_scores score_held_out(const Double_list& chain, const std::vector<Held_out_pair>& pairs);

// Whether the model ranks the left-out contacts better than both the genomic distance and the
// smoothed map.
bool beats_both(const Held_out_scores& scores);
