#include "chromlat/scoring/fit_scores.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

#include "chromlat/model/node.h"
#include "chromlat/scoring/order_statistics.h"
#include "chromlat/scoring/rank_correlation.h"

namespace {

constexpr double undefined = std::numeric_limits<double>::quiet_NaN();
constexpr double min_bond_squared = 4.0;   // 2 lattice units
constexpr double max_bond_squared = 10.0;  // sqrt(10) lattice units
constexpr double median_fraction = 0.5;
constexpr double p90_fraction = 0.9;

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

    bool keeps(std::size_t i, std::size_t j) const {
        return !sampled || pair_hash(static_cast<std::uint64_t>(i) * beads + j) < cut;
    }
};

Pair_sample sample_for(std::size_t beads, std::size_t max_separation) {
    const double separation = static_cast<double>(std::min(max_separation, beads));
    const double n = static_cast<double>(beads);
    const double pairs = n * separation - separation * (separation + 1.0) / 2.0;
    Pair_sample sample;
    sample.beads = beads;
    if (pairs <= static_cast<double>(exact_scoring_pairs)) return sample;
    sample.sampled = true;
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
std::size_t held_separation(const Target_block& targets, std::size_t beads) {
    return targets.band_width() > 0 ? targets.band_width() : beads;
}

// Calls visit(i, j, d, t) for every restrained pair with j - i <= max_separation.
template <class Matrix, class Visit>
void for_each_restrained_pair(const Double_list& chain, const Matrix& targets, std::size_t max_separation,
                              Visit&& visit) {
    const std::size_t n = scored_beads(chain, targets);
    for (std::size_t i = 0; i < n; ++i) {
        const auto& row = targets[i];
        const std::size_t end = std::min({n, row.size(), i + 1 + std::min(max_separation, n)});
        for (std::size_t j = i + 1; j < end; ++j) {
            if (is_restrained(row[j])) visit(i, j, model_distance(chain, i, j), row[j]);
        }
    }
}

struct Scored_pairs {
    std::vector<Distance_pair> pairs;
    std::int64_t restrained = 0;
};

// Which restrained pairs a scoring takes: all of them, or the measured or the filled ones.
enum class Pair_group { all, measured, filled };

struct Pair_filter {
    Pair_group group = Pair_group::all;
    const Measured_pairs* measured = nullptr;  // null: every pair is measured

    bool takes(std::size_t i, std::size_t j) const {
        if (group == Pair_group::all) return true;
        const bool is = measured == nullptr || is_measured(*measured, i, j);
        return is == (group == Pair_group::measured);
    }
};

// The restrained pairs of the filter with j - i <= max_separation, all or a sample of them; the
// model distance is computed for the kept ones only. Counted first, so that the list holds no
// more than its pairs.
template <class Matrix>
Scored_pairs restrained_pairs(const Double_list& chain, const Matrix& targets, std::size_t max_separation,
                              const Pair_filter& filter = {}) {
    const std::size_t n = scored_beads(chain, targets);
    const std::size_t separation = std::min({max_separation, n, held_separation(targets, n)});
    const Pair_sample sample = sample_for(n, separation);
    auto visit = [&](auto&& take) {
        for (std::size_t i = 0; i < n; ++i) {
            const auto& row = targets[i];
            const std::size_t end = std::min({n, row.size(), i + 1 + separation});
            for (std::size_t j = i + 1; j < end; ++j)
                if (is_restrained(row[j]) && filter.takes(i, j)) take(i, j, row[j]);
        }
    };
    Scored_pairs scored;
    std::size_t kept = 0;
    visit([&](std::size_t i, std::size_t j, double) {
        ++scored.restrained;
        kept += sample.keeps(i, j);
    });
    scored.pairs.reserve(kept);
    visit([&](std::size_t i, std::size_t j, double target) {
        if (sample.keeps(i, j)) scored.pairs.push_back({model_distance(chain, i, j), target});
    });
    return scored;
}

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
        const std::size_t below = static_cast<std::size_t>(fraction * static_cast<double>(last));
        places.push_back(below);
        places.push_back(std::min(below + 1, last));
    }
    const std::vector<double> around = order_statistics(values, places);
    std::vector<double> result;
    for (std::size_t k = 0; k < fractions.size(); ++k) {
        const double place = fractions[k] * static_cast<double>(last);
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

Fit_scores score_pairs(Scored_pairs scored, const Double_list& chain) {
    std::vector<Distance_pair>& pairs = scored.pairs;
    Fit_scores scores{};
    scores.restrained_pairs = scored.restrained;
    scores.scored_pairs = static_cast<std::int64_t>(pairs.size());
    scores.pearson = pearson_of(pairs);
    {
        std::vector<double> errors(pairs.size());
        std::transform(pairs.begin(), pairs.end(), errors.begin(), [](const Distance_pair& pair) {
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

// Scored one group at a time, each list released before the next is made: a scoring holds no
// more than the pairs of all of them.
template <class Matrix>
Fit_scores fit_of(const Double_list& chain, const Matrix& targets, std::size_t separation,
                  const Measured_pairs* measured) {
    Fit_scores scores = score_pairs(restrained_pairs(chain, targets, separation), chain);
    if (measured == nullptr) {
        scores.measured = group_fit_of(scores);
        scores.filled = Pair_group_fit{};
        return scores;
    }
    for (const Pair_group group : {Pair_group::measured, Pair_group::filled}) {
        const Pair_filter filter{group, measured};
        (group == Pair_group::measured ? scores.measured : scores.filled) =
            group_fit_of(score_pairs(restrained_pairs(chain, targets, separation, filter), chain));
    }
    return scores;
}

std::size_t separation_of(int max_separation) {
    return max_separation > 0 ? static_cast<std::size_t>(max_separation) : 0;
}

template <class Matrix>
std::vector<double> bead_errors_of(const Double_list& chain, const Matrix& targets) {
    std::vector<double> sums(chain.size(), 0.0);
    std::vector<std::size_t> counts(chain.size(), 0);
    for_each_restrained_pair(chain, targets, chain.size(),
                             [&](std::size_t i, std::size_t j, double d, double t) {
                                 const double error = std::abs(d - t) / t;
                                 sums[i] += error;
                                 sums[j] += error;
                                 ++counts[i];
                                 ++counts[j];
                             });
    for (std::size_t k = 0; k < sums.size(); ++k) sums[k] = counts[k] ? sums[k] / counts[k] : undefined;
    return sums;
}

}  // namespace

Fit_scores score_fit(const Double_list& chain, const DistanceMatrix& targets,
                     const Measured_pairs* measured) {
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
