/*
 * Measures how well three predictors rank the left-out contacts: distance in the model, separation
 * along the chain, and a smoothed map. Each is paired with the contacts and passed through the
 * same rank correlation, so the three scores are directly comparable.
 */
#include "chromlat/scoring/held_out_scores.h"

#include <cmath>

#include "chromlat/scoring/rank_correlation.h"

namespace {

template <class Predictor>
double rank_correlation_with_contacts(const std::vector<Held_out_pair>& pairs, const Predictor& predictor) {
    std::vector<Distance_pair> ranked;
    ranked.reserve(pairs.size());
    // The contact takes the target's place in the pair, and the predictor is called with the
    // pair's index.
    for (std::size_t k = 0; k < pairs.size(); ++k) ranked.push_back({predictor(k), pairs[k].contact});
    return spearman_of(ranked);
}

}  // namespace

Held_out_scores score_held_out(const Double_list& chain, const std::vector<Held_out_pair>& pairs) {
    Held_out_scores scores;
    scores.pairs = pairs.size();
    scores.model_distances.reserve(pairs.size());
    for (const Held_out_pair& pair : pairs)
        scores.model_distances.push_back(
            std::sqrt(squared_distance(chain.point(pair.i), chain.point(pair.j))));
    // Distances should fall as contacts rise, so the sign is flipped here and for the separation,
    // but not for the smoothed map.
    scores.spearman =
        -rank_correlation_with_contacts(pairs, [&](std::size_t k) { return scores.model_distances[k]; });
    scores.genomic_distance = -rank_correlation_with_contacts(
        pairs, [&](std::size_t k) { return static_cast<double>(pairs[k].j - pairs[k].i); });
    scores.smoothed_map =
        rank_correlation_with_contacts(pairs, [&](std::size_t k) { return pairs[k].smoothed; });
    return scores;
}

// A NaN score makes its comparison false, so an undefined score on any side yields false.
bool beats_both(const Held_out_scores& scores) {
    return scores.spearman > scores.genomic_distance && scores.spearman > scores.smoothed_map;
}
