#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "chromlat/input/contact_matrix.h"
#include "chromlat/targets/balancing.h"
#include "chromlat/targets/completion.h"

// -alpha auto tries these exponents of d = s x c^(-1/alpha).
inline constexpr double candidate_exponents[] = {1.5, 2.0, 3.0};

// The share of the measured pairs of beads at least two apart that the choice hides and scores.
inline constexpr double held_out_share = 0.1;

// The hidden pairs are drawn from this seed, not from the run's: the targets, and so every run
// of an ensemble, do not depend on the annealing's seed.
inline constexpr std::uint32_t held_out_seed = 20261221;

// The choice and how each candidate predicted the hidden contacts.
struct Exponent_choice {
    double alpha = 3.0;
    std::vector<double> scores;  // per candidate_exponents: -Spearman(fitted distance, contact)
};

// Hides held_out_share of the measured pairs, makes the targets of each candidate exponent from
// the rest (conversion, then completion keeping the reliable pairs), fits them quickly
// (stress_fit.h) and keeps the exponent whose fitted distances rank the hidden contacts best:
// -Spearman(distance, balanced count) over the hidden pairs. The earlier candidate wins a tie;
// with fewer than hidden_pairs_needed hidden pairs the choice keeps the last candidate. The
// completions and fits are shared out over up to `threads` threads, with the same choice on any number.
inline constexpr std::size_t hidden_pairs_needed = 10;

Exponent_choice choose_exponent(const Contact_matrix& balanced, const Bin_mask& masked,
                                const Kept_pairs& reliable, int threads = 1);
