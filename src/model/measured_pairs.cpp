/*
 * Keeps one bit for each unordered pair of beads in a flat vector. The reader and the writer both
 * sort their two indices, let holds reject a pair the record has no bit for, and only then ask
 * place_of for the position.
 */
#include "chromlat/model/measured_pairs.h"

#include <algorithm>

namespace {

bool holds(const Measured_pairs& pairs, std::size_t low, std::size_t high) {
    return high < pairs.beads && low < high && (pairs.width == 0 || high - low <= pairs.width);
}

// Pair (low, high), low < high: row low of the upper triangle, or of the band.
std::size_t place_of(const Measured_pairs& pairs, std::size_t low, std::size_t high) {
    if (pairs.width > 0) return low * pairs.width + (high - low - 1);
    // The rows before low hold beads - 1, beads - 2 and so on entries, which this product sums.
    // With 5 beads, pair (1, 3) lands at 1 * 8 / 2 + 1 = 5.
    return low * (2 * pairs.beads - low - 1) / 2 + (high - low - 1);
}

}  // namespace

Measured_pairs no_measured_pairs(std::size_t beads, std::size_t width) {
    Measured_pairs pairs;
    pairs.beads = beads;
    pairs.width = width;
    // A band has width bits for every bead, so the last rows end in bits that holds never lets
    // through.
    pairs.measured.assign(width > 0 ? beads * width : beads * (beads > 0 ? beads - 1 : 0) / 2, false);
    return pairs;
}

bool is_measured(const Measured_pairs& pairs, std::size_t i, std::size_t j) {
    const std::size_t low = std::min(i, j), high = std::max(i, j);
    return holds(pairs, low, high) && pairs.measured[place_of(pairs, low, high)];
}

void set_measured(Measured_pairs& pairs, std::size_t i, std::size_t j, bool measured) {
    const std::size_t low = std::min(i, j), high = std::max(i, j);
    if (holds(pairs, low, high)) pairs.measured[place_of(pairs, low, high)] = measured;
}
