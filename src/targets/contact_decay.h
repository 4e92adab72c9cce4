#pragma once

#include <cstddef>
#include <vector>

#include "chromlat/input/contact_matrix.h"
#include "chromlat/targets/balancing.h"

// The contact decay of a map, P(s): per separation s = j - i in bins, the mean balanced contact over
// the pairs of unmasked bins s apart (pairs without a contact count as 0). Index s of the result,
// 1 to n - 1; index 0 is 0 and a separation without such a pair NaN.

// The sums of the balanced contacts of the pairs of unmasked bins per separation.
std::vector<double> decay_sums_of(const Contact_matrix& balanced, const Bin_mask& masked);

// Those sums divided by the pairs of unmasked bins at each separation.
std::vector<double> decay_means(std::vector<double> sums, const Bin_mask& masked);
