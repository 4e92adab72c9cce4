/*
 * Splits off part of a contact map for testing and gives each split-off pair a less noisy contact
 * value. The draw scans the upper triangle row by row, so its list comes out sorted by (i, j), and
 * the smoothing relies on that order for its binary search.
 */
#include "chromlat/targets/held_out_pairs.h"

#include <algorithm>
#include <random>
#include <utility>

namespace {

bool is_held_out(const std::vector<Held_out_pair>& pairs, std::size_t i, std::size_t j) {
    if (i > j) std::swap(i, j);
    const auto found =
        std::lower_bound(pairs.begin(), pairs.end(), std::make_pair(i, j),
                         [](const Held_out_pair& pair, const std::pair<std::size_t, std::size_t>& at) {
                             return std::make_pair(pair.i, pair.j) < at;
                         });
    return found != pairs.end() && found->i == i && found->j == j;
}

}  // namespace

std::vector<Held_out_pair> draw_held_out_pairs(Contact_matrix& shown, const Bin_mask& masked, double share,
                                               std::uint32_t seed) {
    std::mt19937 generator(seed);
    // A share of 0.1 gives 429496729, which about a tenth of the 32-bit outputs fall below.
    const auto threshold = static_cast<std::uint32_t>(share * 4294967296.0);
    std::vector<Held_out_pair> held_out;
    for (std::size_t i = 0; i < shown.size; ++i) {
        if (masked[i]) continue;
        // Starting at i + 2 keeps adjacent pairs in the map; the conversion takes its scale from
        // them.
        for (std::size_t j = i + 2; j < shown.size; ++j) {
            // The generator comes last in the test, so it advances only for measured pairs of
            // unmasked bins.
            if (masked[j] || !(shown.at(i, j) > 0.0) || generator() >= threshold) continue;
            held_out.push_back({i, j, shown.at(i, j)});
            shown.at(i, j) = shown.at(j, i) = 0.0;
        }
    }
    return held_out;
}

void smooth_held_out_pairs(std::vector<Held_out_pair>& pairs, const Contact_matrix& shown,
                           const Bin_mask& masked) {
    const auto n = static_cast<long long>(shown.size);
    for (Held_out_pair& pair : pairs) {
        double sum = 0.0;
        int cells = 0;
        for (long long a = -1; a <= 1; ++a) {
            for (long long b = -1; b <= 1; ++b) {
                const long long i = static_cast<long long>(pair.i) + a,
                                j = static_cast<long long>(pair.j) + b;
                if (i < 0 || j < 0 || i >= n || j >= n || i == j) continue;
                const auto u = static_cast<std::size_t>(i), v = static_cast<std::size_t>(j);
                // The pair itself is in the list, so its own zeroed cell never lowers the mean.
                if (masked[u] || masked[v] || is_held_out(pairs, u, v)) continue;
                sum += shown.at(u, v);
                ++cells;
            }
        }
        // A window with no usable cell gives 0.
        pair.smoothed = cells > 0 ? sum / cells : 0.0;
    }
}
