#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "chromlat/input/contact_matrix.h"

// Which bins carry no usable contacts; they stay beads of the chain but have no measured targets.
using Bin_mask = std::vector<bool>;

// How contacts are balanced (-balance).
enum class Balance_mode {
    raw,      // the counts as they are
    full,     // count x w_i x w_j, w a cooler's weights or those of the iterative correction
    limited,  // the same with every weight held within weight_limit of the median weight
};

// With the full correction a bin with few contacts gains a large weight (6 x on sparse maps) and
// its rare contacts become too-short targets; on sparse maps low coverage is mostly the bin's
// place in the fold (at the surface of the territory), not a bias. Limited weights still even out
// moderate biases but cannot amplify such a bin, nor silence a well covered one.
inline constexpr double weight_limit = 1.5;

// On a dense map the file's own weights are measured well, and held in they blur the ranking of
// the pairs at one genomic offset: -balance limited uses them whole below this share of pairs of
// bins with a weight without contacts (yeast chrIV at 10 % of its reads has 6 %; every sparser
// map measured, 20 % and more, keeps the limit).
inline constexpr double dense_map_zero_share = 0.10;

// What a run's counts were balanced by, as the transcript and the run report name it.
struct Balancing {
    Balance_mode mode = Balance_mode::raw;
    std::string weight_name;  // the file's weights used; "" for the iterative correction's or none
};

// The mode the contacts are balanced in: limited becomes full for a map that brings its own
// weights and has fewer than dense_map_zero_share of the pairs of its bins with a weight without
// contacts; every other mode stays.
Balance_mode balance_mode_for(const Contact_matrix& contacts, Balance_mode mode);

// How contacts read with these weights are balanced in this mode.
Balancing balancing_of(const Contact_matrix& contacts, Balance_mode mode);

// "balanced by the file's weights "KR", held within 1.5x of their median", "balanced by iterative
// correction", "raw counts, not balanced".
std::string balancing_text(const Balancing& balancing);

// The report's names: of the mode ("raw", "full", "limited") and of where the weights came from
// ("file", "iterative correction"; "" for raw counts).
const char* balance_mode_name(Balance_mode mode);
std::string weight_source_name(const Balancing& balancing);

// Balanced value = count x w_i x w_j with a cooler's weights; a bin with a NaN weight is masked
// and its contacts are set to zero.
Bin_mask apply_weights(Contact_matrix& matrix, Balance_mode mode = Balance_mode::full);

// Iterative correction (for text input, and coolers without weights): weights that make every
// unmasked row sum to the same value, the diagonal left out, applied as count x w_i x w_j.
// Bins without any contact off the diagonal are masked.
Bin_mask iterative_correction(Contact_matrix& matrix, Balance_mode mode = Balance_mode::full);

// The iterative correction stops once every unmasked row sum lies within this relative deviation
// of their mean, or after this many rounds.
inline constexpr double correction_tolerance = 1e-5;
inline constexpr int correction_rounds = 200;

// Sets sums[i] to the off-diagonal row sum of count x w_i x w_j for the weights w.
using Weighted_row_sums = std::function<void(const std::vector<double>& weights, std::vector<double>& sums)>;

// The iterative correction's weights, whatever holds the counts: from 1 for every bin, each round
// scales the unmasked weights by the root of mean / row sum, until the sums agree within
// correction_tolerance. Masked bins keep the weight 1.
std::vector<double> correction_weights(std::size_t size, const Bin_mask& masked,
                                       const Weighted_row_sums& sums_of);

// Weights divided by the median over the unmasked bins and held within [1 / weight_limit,
// weight_limit].
void limit_weights(std::vector<double>& weights, const Bin_mask& masked);

// Masks only the bins without any contact off the diagonal; the counts stay as they are.
Bin_mask mask_empty_bins(const Contact_matrix& matrix);
