/*
 * Measures how well two samples agree in order, and lists the pair distances of a chain in a fixed
 * order, so that two chains of equal length can be compared pair by pair. spearman passes both
 * samples through mean_ranks and then correlates the ranks.
 */
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numeric>
#include <vector>

// Spearman's rank correlation: the Pearson correlation of the ranks, ties given their mean rank.
inline std::vector<double> mean_ranks(const std::vector<double>& values) {
    std::vector<std::size_t> order(values.size());
    std::iota(order.begin(), order.end(), 0);
    // Sorting positions instead of values lets each rank be written back to its value's own place.
    // NaN must not occur, as it breaks the ordering that sort needs.
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return values[a] < values[b]; });
    std::vector<double> ranks(values.size());
    for (std::size_t first = 0; first < order.size();) {
        std::size_t last = first;
        while (last + 1 < order.size() && values[order[last + 1]] == values[order[first]]) ++last;
        // Positions count from 0 and ranks from 1: in {5, 7, 7, 9} the tie spans positions 1 and
        // 2, so both get 2.5.
        double rank = (static_cast<double>(first) + static_cast<double>(last)) / 2.0 + 1.0;
        for (std::size_t k = first; k <= last; ++k) ranks[order[k]] = rank;
        first = last + 1;
    }
    return ranks;
}

inline double spearman(const std::vector<double>& a, const std::vector<double>& b) {
    std::vector<double> ra = mean_ranks(a), rb = mean_ranks(b);
    const double n = static_cast<double>(a.size());
    const double mean_a = std::accumulate(ra.begin(), ra.end(), 0.0) / n;
    const double mean_b = std::accumulate(rb.begin(), rb.end(), 0.0) / n;
    double cov = 0, var_a = 0, var_b = 0;
    for (std::size_t k = 0; k < ra.size(); ++k) {
        cov += (ra[k] - mean_a) * (rb[k] - mean_b);
        var_a += (ra[k] - mean_a) * (ra[k] - mean_a);
        var_b += (rb[k] - mean_b) * (rb[k] - mean_b);
    }
    // The factors 1/n cancel, so plain sums suffice. A sample of equal values has no variance and
    // gives NaN.
    return cov / std::sqrt(var_a * var_b);
}

// Upper-triangle distances of a chain of points given as xs, ys, zs, in pair order (i < j).
template <class Coordinates>
std::vector<double> pair_distances(const Coordinates& xs, const Coordinates& ys, const Coordinates& zs) {
    std::vector<double> distances;
    for (std::size_t i = 0; i < xs.size(); ++i)
        for (std::size_t j = i + 1; j < xs.size(); ++j)
            distances.push_back(std::sqrt((xs[i] - xs[j]) * (xs[i] - xs[j]) +
                                          (ys[i] - ys[j]) * (ys[i] - ys[j]) +
                                          (zs[i] - zs[j]) * (zs[i] - zs[j])));
    return distances;
}
