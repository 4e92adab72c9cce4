#pragma once

#include <vector>

#include "input/contact_matrix.h"

// Which bins carry no usable contacts; they stay beads of the chain but have no measured targets.
using Bin_mask = std::vector<bool>;

// Balanced value = count x w_i x w_j with a cooler's weights; a bin with a NaN weight is masked
// and its contacts are set to zero.
Bin_mask apply_weights(Contact_matrix& matrix);

// Iterative correction of the matrix itself (for text input): rows and columns are scaled
// until every unmasked row sums to the same value, the diagonal left out. Bins without any
// contact off the diagonal are masked.
Bin_mask iterative_correction(Contact_matrix& matrix);

// Masks only the bins without any contact off the diagonal; the counts stay as they are.
Bin_mask mask_empty_bins(const Contact_matrix& matrix);
