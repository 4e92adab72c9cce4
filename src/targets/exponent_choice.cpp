#include "chromlat/targets/exponent_choice.h"

#include <cmath>
#include <random>
#include <utility>

#include "chromlat/scoring/rank_correlation.h"
#include "chromlat/targets/conversion.h"
#include "chromlat/targets/stress_fit.h"

namespace {

struct Hidden_pair {
    std::size_t i, j;
    double count;
};

// Draws the hidden pairs among the measured pairs (i < j - 1) of unmasked bins and removes them
// from shown; std::mt19937 gives the same numbers on every platform, its raw output is used.
std::vector<Hidden_pair> hide_pairs(Contact_matrix& shown, const Bin_mask& masked) {
    std::mt19937 generator(held_out_seed);
    const auto threshold = static_cast<std::uint32_t>(held_out_share * 4294967296.0);
    std::vector<Hidden_pair> hidden;
    for (std::size_t i = 0; i < shown.size; ++i) {
        if (masked[i]) continue;
        for (std::size_t j = i + 2; j < shown.size; ++j) {
            if (masked[j] || !(shown.at(i, j) > 0.0) || generator() >= threshold) continue;
            hidden.push_back({i, j, shown.at(i, j)});
            shown.at(i, j) = shown.at(j, i) = 0.0;
        }
    }
    return hidden;
}

double held_out_score(const Contact_matrix& shown, const Bin_mask& masked, const Kept_pairs& reliable,
                      const std::vector<Hidden_pair>& hidden, double alpha, int threads) {
    DistanceMatrix targets = contacts_to_distances(shown, masked, alpha);
    complete_targets(targets, reliable, Completion_work{threads, {}});
    const std::vector<Point> points = stress_fit(targets, quick_fit_iterations, threads);
    std::vector<Distance_pair> pairs;
    pairs.reserve(hidden.size());
    for (const Hidden_pair& pair : hidden)
        pairs.push_back({point_distance(points[pair.i], points[pair.j]), pair.count});
    const double score = -spearman_of(pairs);
    return std::isnan(score) ? -1.0 : score;
}

}  // namespace

Exponent_choice choose_exponent(const Contact_matrix& balanced, const Bin_mask& masked,
                                const Kept_pairs& reliable, int threads) {
    Contact_matrix shown = balanced;
    const std::vector<Hidden_pair> hidden = hide_pairs(shown, masked);
    Exponent_choice choice;
    choice.alpha = std::end(candidate_exponents)[-1];
    if (hidden.size() < hidden_pairs_needed) return choice;
    double best = -2.0;
    for (double alpha : candidate_exponents) {
        choice.scores.push_back(held_out_score(shown, masked, reliable, hidden, alpha, threads));
        if (choice.scores.back() > best) best = choice.scores.back(), choice.alpha = alpha;
    }
    return choice;
}
