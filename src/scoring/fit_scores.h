#pragma once

#include <cstdint>
#include <vector>

#include "chromlat/model/distance_matrix.h"
#include "chromlat/model/double_list.h"
#include "chromlat/model/target_block.h"

// How well a chain's bead-to-bead distances d match the targets t, over the restrained
// pairs: beads i < j (0-based) whose target targets[i][j] is a finite number above 0. A
// score that is undefined (no pairs, a correlation of constant values) is NaN.
struct Fit_scores {
    double spearman;               // rank correlation of d and t, ties given their mean rank
    double pearson;                // linear correlation of d and t
    double median_relative_error;  // of |d - t| / t
    double p90_relative_error;     // 90th percentile of |d - t| / t
    double bond_range_fraction;    // consecutive beads 2 to sqrt(10) lattice units apart, of all bonds
    std::int64_t restrained_pairs;
    std::int64_t scored_pairs;  // restrained_pairs, or of a sample of them (see exact_scoring_pairs)
};

// Above this many pairs i < j a chain is scored on a sample, so that scoring holds a few hundred
// megabytes whatever the chain's length: each pair is kept when a hash of (i, j) and a fixed
// seed falls below exact_scoring_pairs / (n (n - 1) / 2), so about this many pairs are drawn
// uniformly, the same ones in every run. Below it (2,897 beads and fewer) every pair is scored.
constexpr std::int64_t exact_scoring_pairs = std::int64_t{1} << 22;

// Percentiles interpolate linearly between the two nearest order statistics, as
// numpy.percentile does by default.
Fit_scores score_fit(const Double_list& chain, const DistanceMatrix& targets);
// The same against the targets a simulation holds.
Fit_scores score_fit(const Double_list& chain, const Target_block& targets);

// Pairs at most this many beads apart along the chain: the local fit of a fine chain.
constexpr int local_pair_separation = 10;

// score_fit over the restrained pairs with j - i <= max_separation only; the bond range
// fraction is that of the whole chain.
Fit_scores score_local_fit(const Double_list& chain, const DistanceMatrix& targets, int max_separation);
Fit_scores score_local_fit(const Double_list& chain, const Target_block& targets, int max_separation);

// Per bead, the mean of |d - t| / t over the restrained pairs it belongs to; NaN for a bead
// that belongs to none.
std::vector<double> per_bead_fit_error(const Double_list& chain, const DistanceMatrix& targets);
std::vector<double> per_bead_fit_error(const Double_list& chain, const Target_block& targets);
