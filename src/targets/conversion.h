#pragma once

#include <vector>

#include "chromlat/input/contact_matrix.h"
#include "chromlat/model/distance_matrix.h"
#include "chromlat/targets/balancing.h"

// The exponent of the conversion unless -alpha says otherwise. Measured on simulated polymers and
// on real maps (bench/quality_study.py), 2 gives better models than 3 on sparse and dense maps
// alike; 1.5 is better still on sparse simulated maps and worse on the real ones, and the choice
// by held-out prediction (exponent_choice.h) does not pick the best exponent reliably enough.
inline constexpr double default_contact_exponent = 2.0;
// In two stages 3 measured better: 2 loosens the fine chain's local shape (local Spearman with the
// truth 0.89 against 0.92 at 3) and its global one.
inline constexpr double two_stage_contact_exponent = 3.0;

// In one stage the default exponent falls on sparse maps: 2 up to sparse_exponent_start of the
// pairs of different bins without contacts, then linearly to sparse_contact_exponent at
// sparse_exponent_end and beyond. Measured on simulated polymers (N = 1,000 at 95 % zero pairs:
// Spearman with the truth 0.695 at 2, 0.797 at 1) and on the real GM12878 map thinned to 90 % and
// 95 % zero pairs (hidden contacts predicted better at 1 on 14 and 13 of 20 seeds); at 83 % the
// whole GM12878 map is modelled better at 2 (0.530 against 0.496 at 1).
inline constexpr double sparse_exponent_start = 0.85;
inline constexpr double sparse_exponent_end = 0.95;
inline constexpr double sparse_contact_exponent = 1.0;

// The single-stage exponent for a map with this share of pairs without contacts.
double sparse_map_exponent(double zero_pair_share);

// Median target of adjacent beads after conversion: inside the bond range (2 to sqrt 10).
inline constexpr double adjacent_target = 2.5;  // lattice units

// d = s x c^(-1/alpha) for every pair i != j of unmasked bins with a count c > 0 (c of i < j), s chosen so
// that the median over adjacent pairs is adjacent_target (over all pairs with a count when no
// adjacent pair has one). Every other entry is 0: no measured target.
DistanceMatrix contacts_to_distances(const Contact_matrix& balanced, const Bin_mask& masked, double alpha);

// The median of the positive entries (i, i + 1); 0 when there is none.
double median_adjacent_target(const DistanceMatrix& targets);

// The median of the values, the mean of the middle two for an even count; 0 when there is none.
double median(std::vector<double> values);

// The conversion in two steps, on logarithms: -log(count) / alpha, then adjacent_target x
// exp(log value - reference), reference the median log value of the adjacent pairs; a target
// that leaves the doubles is 0, no target.
double contact_log_value(double count, double alpha);
double converted_target(double log_value, double reference);
