#include "chromlat/targets/banded_balancing.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <utility>

#include "chromlat/ensemble/run_pool.h"

namespace {

// Each round's row sums are taken in this many shares of the rows, each into its own sums and
// added in share order: the same sums on any number of threads.
constexpr std::size_t correction_shares = 16;

// Where the pixels of row i begin; the rows after the last pixel's are empty.
std::uint64_t row_begin(const Kept_pixels& pixels, std::size_t i) {
    return i <= pixels.last_row ? pixels.row_starts[i] : pixels.counts.size();
}

// Where each share's rows begin: shares of about equal pixel counts.
std::vector<std::size_t> share_rows(const Kept_pixels& pixels) {
    const std::uint64_t total = pixels.counts.size();
    std::vector<std::size_t> rows(correction_shares + 1, pixels.size);
    rows.front() = 0;
    std::size_t row = 0;
    for (std::size_t share = 1; share < correction_shares; ++share) {
        const std::uint64_t from = total * share / correction_shares;
        while (row < pixels.size && row_begin(pixels, row) < from) ++row;
        rows[share] = row;
    }
    return rows;
}

// Off-diagonal sums of count x w_i x w_j of rows [first, last) into sums, both halves of each pixel.
void add_row_sums(const Kept_pixels& pixels, std::size_t first, std::size_t last,
                  const std::vector<double>& weights, std::vector<double>& sums) {
    std::fill(sums.begin(), sums.end(), 0.0);
    for (std::size_t i = first; i < last; ++i) {
        for (std::uint64_t k = row_begin(pixels, i), end = row_begin(pixels, i + 1); k < end; ++k) {
            const std::size_t j = pixels.partners[k];
            if (j == i) continue;
            const double value = pixels.counts[k] * weights[i] * weights[j];
            sums[i] += value;
            sums[j] += value;
        }
    }
}

// A round's sums: each share's rows into its own part, the parts added in share order.
struct Row_shares {
    std::vector<std::size_t> rows;  // share k holds rows [rows[k], rows[k + 1])
    std::vector<std::vector<double>> parts;
};

void row_sums(const Kept_pixels& pixels, Row_shares& shares, int threads, const std::vector<double>& weights,
              std::vector<double>& sums) {
    run_in_shares(correction_shares, 1, threads, [&](std::size_t share, std::size_t) {
        add_row_sums(pixels, shares.rows[share], shares.rows[share + 1], weights, shares.parts[share]);
    });
    std::fill(sums.begin(), sums.end(), 0.0);
    for (const std::vector<double>& part : shares.parts)
        for (std::size_t i = 0; i < pixels.size; ++i) sums[i] += part[i];
}

}  // namespace

Kept_pixels start_kept_pixels(std::size_t bins, std::uint64_t expected) {
    Kept_pixels pixels;
    pixels.size = bins;
    pixels.row_starts.assign(bins, 0);
    pixels.partners.reserve(expected);
    pixels.counts.reserve(expected);
    return pixels;
}

void keep_pixel(Kept_pixels& pixels, std::size_t bin1, std::size_t bin2, double count) {
    if (bin1 >= pixels.size || bin2 >= pixels.size) return;
    if (bin1 < pixels.last_row) throw std::invalid_argument("keep_pixel: a pixel out of the file's order");
    for (std::size_t row = pixels.last_row + 1; row <= bin1; ++row)
        pixels.row_starts[row] = pixels.counts.size();
    pixels.last_row = bin1;
    pixels.partners.push_back(static_cast<std::uint32_t>(bin2));
    pixels.counts.push_back(count);
}

std::vector<double> pixel_correction_weights(const Kept_pixels& pixels, int threads) {
    Row_shares shares{share_rows(pixels),
                      std::vector<std::vector<double>>(correction_shares, std::vector<double>(pixels.size))};
    std::vector<double> sums(pixels.size);
    row_sums(pixels, shares, threads, std::vector<double>(pixels.size, 1.0), sums);
    Bin_mask masked(pixels.size);
    for (std::size_t i = 0; i < pixels.size; ++i) masked[i] = !(sums[i] > 0.0);
    std::vector<double> weights = correction_weights(
        pixels.size, masked, [&](const std::vector<double>& current, std::vector<double>& out) {
            row_sums(pixels, shares, threads, current, out);
        });
    for (std::size_t i = 0; i < pixels.size; ++i) {
        if (masked[i]) weights[i] = std::numeric_limits<double>::quiet_NaN();
        if (!masked[i] && !std::isfinite(weights[i])) weights[i] = std::numeric_limits<double>::infinity();
    }
    return weights;
}

Band_contacts corrected_band_contacts(Contact_matrix bins, Kept_pixels pixels, std::size_t width,
                                      const Target_settings& settings) {
    bins.weights = pixel_correction_weights(pixels, settings.threads);
    bins.weight_name.clear();
    const bool overflowed = std::find(bins.weights.begin(), bins.weights.end(),
                                      std::numeric_limits<double>::infinity()) != bins.weights.end();
    Band_contacts contacts = start_band_contacts(std::move(bins), width, settings);
    contacts.corrected = true;
    contacts.overflow = overflowed;
    for (std::size_t i = 0; i < pixels.size; ++i)
        for (std::uint64_t k = row_begin(pixels, i), end = row_begin(pixels, i + 1); k < end; ++k)
            add_pixel(contacts, i, pixels.partners[k], pixels.counts[k]);
    return contacts;
}
