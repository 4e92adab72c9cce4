/*
 * Scores each candidate exponent by prediction. Some measured pairs are hidden once, the contacts
 * still shown are converted, completed and fitted for each candidate, and the fitted distances are
 * ranked against the hidden counts. Every candidate sees the same thinned matrix and the same
 * hidden pairs, so the scores compare only the exponents.
 */
#include "chromlat/targets/exponent_choice.h"

#include <cmath>

#include "chromlat/scoring/rank_correlation.h"
#include "chromlat/targets/conversion.h"
#include "chromlat/targets/held_out_pairs.h"
#include "chromlat/targets/stress_fit.h"

namespace {

double held_out_score(const Contact_matrix& shown, const Bin_mask& masked, const Kept_pairs& reliable,
                      const std::vector<Held_out_pair>& hidden, double alpha, int threads) {
    DistanceMatrix targets = contacts_to_distances(shown, masked, alpha);
    complete_targets(targets, reliable, Completion_work{threads, {}});
    const std::vector<Point> points = stress_fit(targets, quick_fit_iterations, threads);
    std::vector<Distance_pair> pairs;
    pairs.reserve(hidden.size());
    for (const Held_out_pair& pair : hidden)
        pairs.push_back({point_distance(points[pair.i], points[pair.j]), pair.contact});
    // Distance falls as contact rises, so a good fit correlates negatively; the sign is turned to
    // make larger better.
    const double score = -spearman_of(pairs);
    // A NaN would fail every comparison in the choice, so it takes the lowest possible score.
    return std::isnan(score) ? -1.0 : score;
}

}  // namespace

Exponent_choice choose_exponent(const Contact_matrix& balanced, const Bin_mask& masked,
                                const Kept_pairs& reliable, int threads) {
    Contact_matrix shown = balanced;
    const std::vector<Held_out_pair> hidden =
        draw_held_out_pairs(shown, masked, held_out_share, held_out_seed);
    Exponent_choice choice;
    choice.alpha = std::end(candidate_exponents)[-1];
    if (hidden.size() < hidden_pairs_needed) return choice;
    // Below the lowest score of -1, so the first candidate is always taken.
    double best = -2.0;
    for (double alpha : candidate_exponents) {
        choice.scores.push_back(held_out_score(shown, masked, reliable, hidden, alpha, threads));
        if (choice.scores.back() > best) best = choice.scores.back(), choice.alpha = alpha;
    }
    return choice;
}
