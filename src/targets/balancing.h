#pragma once

#include <vector>

#include "input/contact_matrix.h"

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

// Chromlat's own correction sees only the chromosome: the sparser its map, the more of a bin's
// coverage is its place in the fold and Poisson noise rather than bias. From sparse_limit_start of
// the pairs of different bins without contacts its limited weights are held nearer the median, down
// to 1 (the raw counts) at sparse_limit_end. On simulated polymers at 90 to 95 % zero pairs raw counts
// beat limited weights even with lognormal biases of sigma 0.4 and 0.5; on the real GM12878 map
// (78 % zero pairs) they predict hidden contacts worse than the genomic distance does. A cooler's
// weights come from balancing the whole genome and keep weight_limit.
inline constexpr double sparse_limit_start = 0.8;
inline constexpr double sparse_limit_end = 0.9;

// The limit of the iterative correction's weights under Balance_mode::limited at this share of
// pairs without contacts: weight_limit up to sparse_limit_start, falling linearly to 1.
double correction_weight_limit(double zero_pair_share);

// The pairs i < j of unmasked bins with a count > 0, and their complement's share of the
// bins (bins - 1) / 2 pairs of different bins.
std::size_t measured_pair_count(const Contact_matrix& matrix, const Bin_mask& masked);
double zero_pair_share(double bins, double measured);

// Balanced value = count x w_i x w_j with a cooler's weights; a bin with a NaN weight is masked
// and its contacts are set to zero.
Bin_mask apply_weights(Contact_matrix& matrix, Balance_mode mode = Balance_mode::full);

// Iterative correction (for text input, and coolers without weights): weights that make every
// unmasked row sum to the same value, the diagonal left out, applied as count x w_i x w_j.
// Bins without any contact off the diagonal are masked. Limited, the weights are held within
// correction_weight_limit of the map's share of pairs without contacts.
Bin_mask iterative_correction(Contact_matrix& matrix, Balance_mode mode = Balance_mode::full);

// Weights divided by the median over the unmasked bins and held within [1 / limit, limit].
void limit_weights(std::vector<double>& weights, const Bin_mask& masked, double limit = weight_limit);

// Masks only the bins without any contact off the diagonal; the counts stay as they are.
Bin_mask mask_empty_bins(const Contact_matrix& matrix);
