#pragma once

#include <cstdint>
#include <limits>
#include <vector>

#include "chromlat/model/distance_matrix.h"
#include "chromlat/model/double_list.h"
#include "chromlat/model/measured_pairs.h"
#include "chromlat/model/target_block.h"

// The fit over one group of the restrained pairs: those whose target rests on a measured contact
// (or a given distance), or those the completion filled.
struct Pair_group_fit {
    std::int64_t pairs = 0;         // restrained pairs of the group
    std::int64_t scored_pairs = 0;  // pairs, or of the uniform sample
    double spearman = std::numeric_limits<double>::quiet_NaN();
    double pearson = std::numeric_limits<double>::quiet_NaN();
    double median_relative_error = std::numeric_limits<double>::quiet_NaN();
    double p90_relative_error = std::numeric_limits<double>::quiet_NaN();
};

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
    // The same scores over the measured and over the filled pairs apart: together they are the
    // restrained pairs. Without a record of which are measured, every pair is.
    Pair_group_fit measured = {};
    Pair_group_fit filled = {};
};

// Above this many pairs i < j a chain is scored on a sample, so that scoring holds a few hundred
// megabytes whatever the chain's length: each pair is kept when a hash of (i, j) and a fixed
// seed falls below exact_scoring_pairs / (n (n - 1) / 2), so about this many pairs are drawn
// uniformly, the same ones in every run. Below it (2,897 beads and fewer) every pair is scored.
constexpr std::int64_t exact_scoring_pairs = std::int64_t{1} << 22;

// Percentiles interpolate linearly between the two nearest order statistics, as
// numpy.percentile does by default. measured tells the measured pairs from the filled ones; null:
// every pair is measured.
Fit_scores score_fit(const Double_list& chain, const DistanceMatrix& targets,
                     const Measured_pairs* measured = nullptr);
// The same against the targets a simulation holds.
Fit_scores score_fit(const Double_list& chain, const Target_block& targets,
                     const Measured_pairs* measured = nullptr);

// Pairs at most this many beads apart along the chain: the local fit of a fine chain.
constexpr int local_pair_separation = 10;

// score_fit over the restrained pairs with j - i <= max_separation only; the bond range
// fraction is that of the whole chain.
Fit_scores score_local_fit(const Double_list& chain, const DistanceMatrix& targets, int max_separation,
                           const Measured_pairs* measured = nullptr);
Fit_scores score_local_fit(const Double_list& chain, const Target_block& targets, int max_separation,
                           const Measured_pairs* measured = nullptr);

// Per bead, the mean of |d - t| / t over the restrained pairs it belongs to; NaN for a bead
// that belongs to none.
std::vector<double> per_bead_fit_error(const Double_list& chain, const DistanceMatrix& targets);
std::vector<double> per_bead_fit_error(const Double_list& chain, const Target_block& targets);
