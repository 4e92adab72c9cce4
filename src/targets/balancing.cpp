/*
 * Balances a contact matrix by multiplying each count by the weights of its two bins. The weights
 * are either those stored with the matrix (apply_weights) or found by evening out the row sums
 * (iterative_correction); both ways end in apply, which changes the matrix in place, and return
 * the mask of unusable bins. correction_weights sees the counts only through a callback, so counts
 * held in another form can share it. The remaining functions choose the mode and put it into words
 * for reports.
 */
#include "chromlat/targets/balancing.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <sstream>

#include "chromlat/messages/printable_names.h"

namespace {

void clear_bin(Contact_matrix& matrix, std::size_t bin) {
    for (std::size_t k = 0; k < matrix.size; ++k) matrix.at(bin, k) = matrix.at(k, bin) = 0.0;
}

// Off-diagonal row sums of count x w_i x w_j.
std::vector<double> weighted_row_sums(const Contact_matrix& matrix, const std::vector<double>& weights) {
    std::vector<double> sums(matrix.size, 0.0);
    for (std::size_t i = 0; i < matrix.size; ++i)
        for (std::size_t j = 0; j < matrix.size; ++j)
            if (i != j) sums[i] += matrix.at(i, j) * weights[i] * weights[j];
    return sums;
}

// One round of the correction on the row sums of the current weights; returns the largest relative
// deviation of an unmasked row sum from their mean.
double scale_correction_weights(const std::vector<double>& sums, const Bin_mask& masked,
                                std::vector<double>& weights) {
    double total = 0.0;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < sums.size(); ++i)
        if (!masked[i]) total += sums[i], ++kept;
    const double mean = total / static_cast<double>(kept);
    double deviation = 0.0;
    for (std::size_t i = 0; i < sums.size(); ++i) {
        if (masked[i]) continue;
        // The root is taken because each count is multiplied by the weights of both its bins. Row
        // sums 2, 4 and 6 have mean 4, so the weights are scaled by 1.414, 1 and 0.816, and the
        // deviation returned is 0.5, that of the sums before this scaling.
        weights[i] *= std::sqrt(mean / sums[i]);
        deviation = std::fmax(deviation, std::fabs(sums[i] / mean - 1.0));
    }
    return deviation;
}

void apply(Contact_matrix& matrix, std::vector<double> weights, const Bin_mask& masked, Balance_mode mode) {
    // Limiting must come before the masked weights are zeroed, or the clamp would lift those zeros
    // to 1 / weight_limit. The weights are a copy, so the caller's stay as they were.
    if (mode == Balance_mode::limited) limit_weights(weights, masked);
    for (std::size_t i = 0; i < matrix.size; ++i)
        if (masked[i]) weights[i] = 0.0;
    for (std::size_t i = 0; i < matrix.size; ++i)
        for (std::size_t j = 0; j < matrix.size; ++j) matrix.at(i, j) *= weights[i] * weights[j];
}

}  // namespace

std::vector<double> correction_weights(std::size_t size, const Bin_mask& masked,
                                       const Weighted_row_sums& sums_of) {
    std::vector<double> weights(size, 1.0);
    // With no unmasked bin there is no mean to scale to, so the weights stay 1.
    if (std::find(masked.begin(), masked.end(), false) == masked.end()) return weights;
    std::vector<double> sums(size, 0.0);
    for (int round = 0; round < correction_rounds; ++round) {
        sums_of(weights, sums);
        // The weights have already been scaled once more when the loop stops here. If the rounds
        // run out first, the weights reached so far are returned.
        if (scale_correction_weights(sums, masked, weights) < correction_tolerance) break;
    }
    return weights;
}

Bin_mask mask_empty_bins(const Contact_matrix& matrix) {
    const std::vector<double> sums = weighted_row_sums(matrix, std::vector<double>(matrix.size, 1.0));
    Bin_mask masked(matrix.size, false);
    // Written as a negation so that a NaN sum masks the bin too.
    for (std::size_t i = 0; i < matrix.size; ++i) masked[i] = !(sums[i] > 0.0);
    return masked;
}

void limit_weights(std::vector<double>& weights, const Bin_mask& masked) {
    std::vector<double> kept;
    for (std::size_t i = 0; i < weights.size(); ++i)
        if (!masked[i]) kept.push_back(weights[i]);
    if (kept.empty()) return;
    // For an even count this is the upper of the two middle weights: 0.5, 1, 2 and 8 have median
    // 2, and after division and clamping become 0.667, 0.667, 1 and 1.5.
    const auto middle = kept.begin() + static_cast<std::ptrdiff_t>(kept.size() / 2);
    std::nth_element(kept.begin(), middle, kept.end());
    const double median = *middle;
    if (!(median > 0.0)) return;
    for (double& weight : weights) weight = std::clamp(weight / median, 1.0 / weight_limit, weight_limit);
}

Bin_mask apply_weights(Contact_matrix& matrix, Balance_mode mode) {
    Bin_mask masked(matrix.size, false);
    for (std::size_t i = 0; i < matrix.size; ++i) {
        // An infinite weight masks its bin just as a NaN one does.
        masked[i] = !std::isfinite(matrix.weights[i]);
        if (masked[i]) clear_bin(matrix, i);
    }
    apply(matrix, matrix.weights, masked, mode);
    return masked;
}

Bin_mask iterative_correction(Contact_matrix& matrix, Balance_mode mode) {
    const Bin_mask masked = mask_empty_bins(matrix);
    // Each round reads the original counts through the reference, so the matrix must not change
    // until the weights are final.
    const std::vector<double> weights = correction_weights(
        matrix.size, masked, [&matrix](const std::vector<double>& current, std::vector<double>& sums) {
            sums = weighted_row_sums(matrix, current);
        });
    apply(matrix, weights, masked, mode);
    return masked;
}

Balance_mode balance_mode_for(const Contact_matrix& contacts, Balance_mode mode) {
    if (mode != Balance_mode::limited || contacts.weights.empty() || contacts.size < 2) return mode;
    double pairs = 0.0, measured = 0.0;
    for (std::size_t i = 0; i < contacts.size; ++i) {
        if (!std::isfinite(contacts.weights[i])) continue;
        for (std::size_t j = i + 1; j < contacts.size; ++j) {
            if (!std::isfinite(contacts.weights[j])) continue;
            pairs += 1.0;
            measured += contacts.at(i, j) > 0.0 ? 1.0 : 0.0;
        }
    }
    // Six weighted bins make 15 pairs: one without contacts is a share of 0.067 and gives full,
    // two are 0.133 and keep limited. Without any pair the mode stays.
    return pairs > 0.0 && 1.0 - measured / pairs < dense_map_zero_share ? Balance_mode::full : mode;
}

Balancing balancing_of(const Contact_matrix& contacts, Balance_mode mode) {
    if (mode == Balance_mode::raw) return Balancing{};
    // An empty name stands for the iterative correction, so weights whose name was cleared, as
    // corrected_band_contacts does, are reported that way too.
    return Balancing{mode, contacts.weights.empty() ? "" : contacts.weight_name};
}

std::string balancing_text(const Balancing& balancing) {
    if (balancing.mode == Balance_mode::raw) return "raw counts, not balanced";
    std::ostringstream text;
    if (balancing.weight_name.empty())
        text << "balanced by iterative correction";
    else
        text << "balanced by the file's weights \"" << printable_name(balancing.weight_name) << "\"";
    if (balancing.mode == Balance_mode::limited)
        text << ", held within " << weight_limit << "x of their median";
    return text.str();
}

const char* balance_mode_name(Balance_mode mode) {
    // Without a default case, compilers can warn when a new mode is not handled here.
    switch (mode) {
        case Balance_mode::raw:
            return "raw";
        case Balance_mode::full:
            return "full";
        case Balance_mode::limited:
            return "limited";
    }
    return "";
}

std::string weight_source_name(const Balancing& balancing) {
    // Raw is tested first because its weight name is empty as well and would read as iterative
    // correction.
    if (balancing.mode == Balance_mode::raw) return "";
    return balancing.weight_name.empty() ? "iterative correction" : "file";
}
