/*
 * Scores a chain against target distances by collecting (model, target) pairs and reducing them to
 * correlations, relative-error percentiles and a bond fraction. A call first fixes a range of
 * beads and separations with a sampling rule, then visits the restrained pairs of that range. The
 * sampling rule is a pure function of the pair, so separate passes agree on which pairs are kept.
 * Templates let the full matrix and the block share this path, and per-bead errors use the same
 * visit without sampling.
 */
#include "chromlat/scoring/fit_scores.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <limits>
#include <utility>

#include "chromlat/model/node.h"
#include "chromlat/scoring/order_statistics.h"
#include "chromlat/scoring/rank_correlation.h"

namespace {

constexpr double undefined = std::numeric_limits<double>::quiet_NaN();
// Bond limits are squared so that bond lengths can be tested without a square root.
constexpr double min_bond_squared = 4.0;   // 2 lattice units
constexpr double max_bond_squared = 10.0;  // sqrt(10) lattice units
constexpr double median_fraction = 0.5;
constexpr double p90_fraction = 0.9;

// NaN fails the first comparison and infinity the second test, so the divisions by a target
// further down are well defined.
bool is_restrained(double target) { return target > 0.0 && std::isfinite(target); }

constexpr std::uint64_t pair_sample_seed = 0x243f6a8885a308d3;  // the fraction of pi, as any fixed number

// splitmix64's finaliser: a well-mixed 64-bit value for each pair.
std::uint64_t pair_hash(std::uint64_t key) {
    key += pair_sample_seed;
    key = (key ^ (key >> 30)) * 0xbf58476d1ce4e5b9;
    key = (key ^ (key >> 27)) * 0x94d049bb133111eb;
    return key ^ (key >> 31);
}

// Keeps every pair, or below a cut the pairs whose hash falls under it.
struct Pair_sample {
    bool sampled = false;
    std::uint64_t cut = 0;
    std::size_t beads = 0;

    // With j below beads, i * beads + j differs for each pair. The answer depends on nothing else,
    // so asking twice about a pair gives the same result.
    bool keeps(std::size_t i, std::size_t j) const {
        return !sampled || pair_hash(static_cast<std::uint64_t>(i) * beads + j) < cut;
    }
};

Pair_sample sample_for(std::size_t beads, std::size_t max_separation) {
    const double separation = static_cast<double>(std::min(max_separation, beads));
    const double n = static_cast<double>(beads);
    // Bead i has up to separation partners after it, fewer near the end. For n = 5 and separation
    // 2 this is 10 - 3 = 7 pairs; for separation n it becomes n (n - 1) / 2.
    const double pairs = n * separation - separation * (separation + 1.0) / 2.0;
    Pair_sample sample;
    sample.beads = beads;
    if (pairs <= static_cast<double>(exact_scoring_pairs)) return sample;
    sample.sampled = true;
    // The kept share scaled to the 64-bit hash range: twice the limit gives a cut of 2^63, which
    // keeps about half the pairs. The share is below 1 here because of the return above, so the
    // product fits the integer.
    sample.cut = static_cast<std::uint64_t>(static_cast<double>(exact_scoring_pairs) / pairs * 0x1p64);
    return sample;
}

// Matrix is a DistanceMatrix or a Target_block: targets[i] is row i, with its size.
template <class Matrix>
std::size_t scored_beads(const Double_list& chain, const Matrix& targets) {
    return std::min(chain.size(), targets.size());
}

double model_distance(const Double_list& chain, std::size_t i, std::size_t j) {
    return std::sqrt(squared_distance(chain.point(i), chain.point(j)));
}

// A band holds the pairs up to its width apart; a matrix all of them.
std::size_t held_separation(const DistanceMatrix&, std::size_t beads) { return beads; }
// A band width of 0 means no band, so it must not be read as a separation of 0.
std::size_t held_separation(const Target_block& targets, std::size_t beads) {
    return targets.band_width() > 0 ? targets.band_width() : beads;
}

struct Scored_pairs {
    std::vector<Distance_pair> pairs;
    // Counts the restrained pairs visited, including those the sample drops, so it can exceed
    // pairs.size().
    std::int64_t restrained = 0;
};

// The pairs i < j, j - i at most separation, that a scoring reads, and the sample it keeps of them.
struct Scoring_range {
    std::size_t beads = 0;
    std::size_t separation = 0;
    Pair_sample sample;
};

template <class Matrix>
Scoring_range scoring_range_of(const Double_list& chain, const Matrix& targets, std::size_t max_separation) {
    const std::size_t n = scored_beads(chain, targets);
    // Clamping to n keeps the pair-count formulas from going negative and i + 1 + separation from
    // overflowing. A max_separation of 0 leaves an empty range, and the pair scores come out as
    // NaN.
    const std::size_t separation = std::min({max_separation, n, held_separation(targets, n)});
    return Scoring_range{n, separation, sample_for(n, separation)};
}

// Calls take(i, j, t) for every restrained pair of the range.
template <class Matrix, class Take>
void visit_restrained(const Matrix& targets, const Scoring_range& range, Take&& take) {
    for (std::size_t i = 0; i < range.beads; ++i) {
        const auto& row = targets[i];
        // The row's own size is a limit too, so a row shorter than the bead count is not read past
        // its end.
        const std::size_t end = std::min({range.beads, row.size(), i + 1 + range.separation});
        for (std::size_t j = i + 1; j < end; ++j)
            if (is_restrained(row[j])) take(i, j, row[j]);
    }
}

// The restrained pairs of the range, all or a sample of them; the model distance is computed for
// the kept ones only.
template <class Matrix>
Scored_pairs restrained_pairs(const Double_list& chain, const Matrix& targets, const Scoring_range& range) {
    const std::size_t n = range.beads, separation = range.separation;
    Scored_pairs scored;
    // A sample's size varies by chance around its expected value, with a deviation of at most
    // about 2048 pairs, so 1% (about 42,000) of headroom makes a regrowth very unlikely. Without
    // sampling the reserve is the number of pairs in the range, an upper bound on the restrained
    // ones.
    scored.pairs.reserve(range.sample.sampled ? static_cast<std::size_t>(exact_scoring_pairs * 1.01)
                                              : n * separation - separation * (separation + 1) / 2);
    visit_restrained(targets, range, [&](std::size_t i, std::size_t j, double target) {
        ++scored.restrained;
        if (range.sample.keeps(i, j)) scored.pairs.push_back({model_distance(chain, i, j), target});
    });
    return scored;
}

// The same pairs parted into the measured ones (first) and the filled ones, counted before they
// are gathered so that the two lists together hold no more than the pairs.
template <class Matrix>
std::array<Scored_pairs, 2> pairs_by_group(const Double_list& chain, const Matrix& targets,
                                           const Scoring_range& range, const Measured_pairs& measured) {
    std::array<Scored_pairs, 2> groups;
    std::array<std::size_t, 2> kept{};
    auto group_of = [&measured](std::size_t i, std::size_t j) { return is_measured(measured, i, j) ? 0 : 1; };
    visit_restrained(targets, range, [&](std::size_t i, std::size_t j, double) {
        const int group = group_of(i, j);
        ++groups[group].restrained;
        // Adds 1 or 0. The second visit applies the same test to the same pairs, so the reserved
        // sizes match exactly.
        kept[group] += range.sample.keeps(i, j);
    });
    for (int group : {0, 1}) groups[group].pairs.reserve(kept[group]);
    visit_restrained(targets, range, [&](std::size_t i, std::size_t j, double target) {
        if (range.sample.keeps(i, j))
            groups[group_of(i, j)].pairs.push_back({model_distance(chain, i, j), target});
    });
    return groups;
}

// Centres both sides on their means in a first pass and sums products in a second, which loses
// less precision than subtracting large raw sums. Fewer than two pairs or a constant side gives
// NaN.
double pearson_of(const std::vector<Distance_pair>& pairs) {
    if (pairs.size() < 2) return undefined;
    long double model_sum = 0, target_sum = 0;
    for (const Distance_pair& pair : pairs) {
        model_sum += pair.model;
        target_sum += pair.target;
    }
    const long double model_mean = model_sum / pairs.size(), target_mean = target_sum / pairs.size();
    long double products = 0, model_squares = 0, target_squares = 0;
    for (const Distance_pair& pair : pairs) {
        const long double dm = pair.model - model_mean, dt = pair.target - target_mean;
        products += dm * dt;
        model_squares += dm * dm;
        target_squares += dt * dt;
    }
    if (model_squares == 0 || target_squares == 0) return undefined;
    return static_cast<double>(products / (std::sqrt(model_squares) * std::sqrt(target_squares)));
}

// Linear interpolation between the order statistics around fraction x (n - 1), for each
// fraction.
std::vector<double> percentiles(const std::vector<double>& values, const std::vector<double>& fractions) {
    if (values.empty()) return std::vector<double>(fractions.size(), undefined);
    const std::size_t last = values.size() - 1;
    std::vector<std::size_t> places;
    for (double fraction : fractions) {
        // For 4 values and fraction 0.9, last is 3 and the place is 2.7, so places 2 and 3 are
        // fetched and the result lies 0.7 of the way between them.
        const std::size_t below = static_cast<std::size_t>(fraction * static_cast<double>(last));
        places.push_back(below);
        // Capped for a single value or a fraction of 1, where there is no next place.
        places.push_back(std::min(below + 1, last));
    }
    const std::vector<double> around = order_statistics(values, places);
    std::vector<double> result;
    for (std::size_t k = 0; k < fractions.size(); ++k) {
        const double place = fractions[k] * static_cast<double>(last);
        // Results come back in the order of places, two per fraction, hence the 2k and 2k + 1.
        const double low = around[2 * k], high = around[2 * k + 1];
        result.push_back(low + (high - low) * (place - std::floor(place)));
    }
    return result;
}

double bond_range_fraction(const Double_list& chain) {
    const std::size_t n = chain.size();
    if (n < 2) return undefined;
    std::size_t in_range = 0;
    for (std::size_t i = 0; i + 1 < n; ++i) {
        const double squared = squared_distance(chain.point(i + 1), chain.point(i));
        if (squared >= min_bond_squared && squared <= max_bond_squared) ++in_range;
    }
    return static_cast<double>(in_range) / static_cast<double>(n - 1);
}

// Takes the pairs by value so that a caller can hand its list over and have it freed after
// scoring. With no pairs the counts are 0 and the pair scores NaN, while the bond fraction is
// still computed from the chain.
Fit_scores score_pairs(Scored_pairs scored, const Double_list& chain) {
    std::vector<Distance_pair>& pairs = scored.pairs;
    Fit_scores scores{};
    scores.restrained_pairs = scored.restrained;
    scores.scored_pairs = static_cast<std::int64_t>(pairs.size());
    scores.pearson = pearson_of(pairs);
    {
        // The block frees the errors and cuts before the rank correlation needs memory of its own.
        std::vector<double> errors(pairs.size());
        std::transform(pairs.begin(), pairs.end(), errors.begin(), [](const Distance_pair& pair) {
            // Non-negative by construction, as order_statistics requires.
            return std::abs(pair.model - pair.target) / pair.target;
        });
        const std::vector<double> cuts = percentiles(errors, {median_fraction, p90_fraction});
        scores.median_relative_error = cuts[0];
        scores.p90_relative_error = cuts[1];
    }
    scores.spearman = spearman_of(pairs);
    scores.bond_range_fraction = bond_range_fraction(chain);
    return scores;
}

Pair_group_fit group_fit_of(const Fit_scores& scores) {
    return Pair_group_fit{scores.restrained_pairs, scores.scored_pairs,          scores.spearman,
                          scores.pearson,          scores.median_relative_error, scores.p90_relative_error};
}

// All the pairs first, then the two groups, each list released once scored: a scoring holds no
// more than the pairs and the rank sort's copy of one list.
template <class Matrix>
Fit_scores fit_of(const Double_list& chain, const Matrix& targets, std::size_t max_separation,
                  const Measured_pairs* measured) {
    const Scoring_range range = scoring_range_of(chain, targets, max_separation);
    // The full list is a temporary that is gone when this statement ends, before the two group
    // lists are built.
    Fit_scores scores = score_pairs(restrained_pairs(chain, targets, range), chain);
    if (measured == nullptr) {
        // Without a record the measured group repeats the overall scores, and filled keeps its
        // defaults: zero counts and NaN scores.
        scores.measured = group_fit_of(scores);
        return scores;
    }
    std::array<Scored_pairs, 2> groups = pairs_by_group(chain, targets, range, *measured);
    // score_pairs also recomputes the bond fraction, which group_fit_of drops because it belongs
    // to the chain and not to a group.
    scores.measured = group_fit_of(score_pairs(std::move(groups[0]), chain));
    scores.filled = group_fit_of(score_pairs(std::move(groups[1]), chain));
    return scores;
}

// Negative limits become 0, meaning no pairs; a plain cast would turn them into a huge separation
// that admits all pairs.
std::size_t separation_of(int max_separation) {
    return max_separation > 0 ? static_cast<std::size_t>(max_separation) : 0;
}

template <class Matrix>
std::vector<double> bead_errors_of(const Double_list& chain, const Matrix& targets) {
    std::vector<double> sums(chain.size(), 0.0);
    std::vector<std::size_t> counts(chain.size(), 0);
    // The sample held in the range is not consulted here, so even a long chain has its errors
    // averaged over all restrained pairs held.
    visit_restrained(targets, scoring_range_of(chain, targets, chain.size()),
                     [&](std::size_t i, std::size_t j, double t) {
                         // One error is credited to both beads of the pair, because the visit
                         // meets each pair once, with i < j.
                         const double error = std::abs(model_distance(chain, i, j) - t) / t;
                         sums[i] += error;
                         sums[j] += error;
                         ++counts[i];
                         ++counts[j];
                     });
    // Beads without a restrained pair, including those past the end of the targets, get NaN
    // instead of a division by zero.
    for (std::size_t k = 0; k < sums.size(); ++k) sums[k] = counts[k] ? sums[k] / counts[k] : undefined;
    return sums;
}

}  // namespace

Fit_scores score_fit(const Double_list& chain, const DistanceMatrix& targets,
                     const Measured_pairs* measured) {
    // The chain's own size as limit excludes no pair; a band in the targets can still narrow the
    // range.
    return fit_of(chain, targets, chain.size(), measured);
}
Fit_scores score_fit(const Double_list& chain, const Target_block& targets, const Measured_pairs* measured) {
    return fit_of(chain, targets, chain.size(), measured);
}

Fit_scores score_local_fit(const Double_list& chain, const DistanceMatrix& targets, int max_separation,
                           const Measured_pairs* measured) {
    return fit_of(chain, targets, separation_of(max_separation), measured);
}
Fit_scores score_local_fit(const Double_list& chain, const Target_block& targets, int max_separation,
                           const Measured_pairs* measured) {
    return fit_of(chain, targets, separation_of(max_separation), measured);
}

std::vector<double> per_bead_fit_error(const Double_list& chain, const DistanceMatrix& targets) {
    return bead_errors_of(chain, targets);
}
std::vector<double> per_bead_fit_error(const Double_list& chain, const Target_block& targets) {
    return bead_errors_of(chain, targets);
}
