#include "chromlat/targets/conversion.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

double median(std::vector<double> values) {
    if (values.empty()) return 0.0;
    const std::size_t middle = values.size() / 2;
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(middle), values.end());
    const double upper = values[middle];
    if (values.size() % 2 == 1) return upper;
    return 0.5 *
           (upper + *std::max_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(middle)));
}

double sparse_map_exponent(double zero_pair_share) {
    const double toward_sparse = std::clamp(
        (zero_pair_share - sparse_exponent_start) / (sparse_exponent_end - sparse_exponent_start), 0.0, 1.0);
    return default_contact_exponent + (sparse_contact_exponent - default_contact_exponent) * toward_sparse;
}

double contact_log_value(double count, double alpha) { return -std::log(count) / alpha; }

double converted_target(double log_value, double reference) {
    const double value = adjacent_target * std::exp(log_value - reference);
    return std::isfinite(value) ? value : 0.0;
}

double median_adjacent_target(const DistanceMatrix& targets) {
    std::vector<double> adjacent;
    for (std::size_t i = 0; i + 1 < targets.size(); ++i)
        if (targets[i][i + 1] > 0.0) adjacent.push_back(targets[i][i + 1]);
    return median(std::move(adjacent));
}

// Reads the upper half only, so that the targets are symmetric even where sums in another order
// left the two halves a rounding apart. Works on logarithms, so that no power of an extreme count or -alpha
// overflows before the scale brings it back; a target that still leaves the doubles is left out.
DistanceMatrix contacts_to_distances(const Contact_matrix& balanced, const Bin_mask& masked, double alpha) {
    const std::size_t n = balanced.size;
    const double missing = std::nan("");
    DistanceMatrix targets(n, std::vector<double>(n, missing));
    for (std::size_t i = 0; i < n; ++i) {
        if (masked[i]) continue;
        for (std::size_t j = i + 1; j < n; ++j) {
            const double count = balanced.at(i, j);
            if (!masked[j] && count > 0.0) targets[i][j] = targets[j][i] = contact_log_value(count, alpha);
        }
    }
    std::vector<double> adjacent;
    for (std::size_t i = 0; i + 1 < n; ++i)
        if (!std::isnan(targets[i][i + 1])) adjacent.push_back(targets[i][i + 1]);
    if (adjacent.empty()) {
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t j = i + 1; j < n; ++j)
                if (!std::isnan(targets[i][j])) adjacent.push_back(targets[i][j]);
    }
    const double reference = median(std::move(adjacent));
    for (auto& row : targets) {
        for (double& value : row) value = std::isnan(value) ? 0.0 : converted_target(value, reference);
    }
    return targets;
}
