#include "chromlat/targets/contact_decay.h"

#include <cmath>
#include <limits>

namespace {

// Pairs of bins s apart among the positions listed: the autocorrelation of a sparse set.
void add_pair_separations(const std::vector<std::size_t>& positions, std::vector<double>& pairs,
                          double sign) {
    for (std::size_t a = 0; a < positions.size(); ++a)
        for (std::size_t b = a + 1; b < positions.size(); ++b) pairs[positions[b] - positions[a]] += sign;
}

// Pairs of unmasked bins per separation, in time that grows with the square of the smaller of the
// masked and the unmasked bins: all pairs, less those of a masked bin, plus those of two.
std::vector<double> unmasked_pairs(const Bin_mask& masked) {
    const std::size_t n = masked.size();
    std::vector<std::size_t> masked_bins, unmasked_bins;
    for (std::size_t i = 0; i < n; ++i) (masked[i] ? masked_bins : unmasked_bins).push_back(i);
    std::vector<double> pairs(n, 0.0);
    if (unmasked_bins.size() <= masked_bins.size()) {
        add_pair_separations(unmasked_bins, pairs, 1.0);
        return pairs;
    }
    std::vector<double> masked_up_to(n + 1, 0.0);  // masked bins below index k
    for (std::size_t i = 0; i < n; ++i) masked_up_to[i + 1] = masked_up_to[i] + (masked[i] ? 1.0 : 0.0);
    const double all_masked = masked_up_to[n];
    for (std::size_t s = 1; s < n; ++s)
        pairs[s] = static_cast<double>(n - s) - masked_up_to[n - s] - (all_masked - masked_up_to[s]);
    add_pair_separations(masked_bins, pairs, 1.0);
    return pairs;
}

}  // namespace

std::vector<double> decay_sums_of(const Contact_matrix& balanced, const Bin_mask& masked) {
    std::vector<double> sums(balanced.size, 0.0);
    for (std::size_t i = 0; i < balanced.size; ++i) {
        if (masked[i]) continue;
        for (std::size_t j = i + 1; j < balanced.size; ++j)
            if (!masked[j]) sums[j - i] += balanced.at(i, j);
    }
    return sums;
}

std::vector<double> decay_means(std::vector<double> sums, const Bin_mask& masked) {
    const std::vector<double> pairs = unmasked_pairs(masked);
    for (std::size_t s = 1; s < sums.size(); ++s)
        sums[s] = pairs[s] > 0.0 ? sums[s] / pairs[s] : std::numeric_limits<double>::quiet_NaN();
    if (!sums.empty()) sums[0] = 0.0;
    return sums;
}
