#include "chromlat/targets/balancing.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <sstream>

#include "chromlat/messages/printable_names.h"

namespace {

constexpr int correction_rounds = 200;
constexpr double correction_tolerance = 1e-5;  // largest relative deviation of a row sum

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

// Scales every unmasked weight by the root of mean / row sum once; returns the largest deviation seen.
double correction_round(const Contact_matrix& matrix, const Bin_mask& masked, std::vector<double>& weights) {
    const std::vector<double> sums = weighted_row_sums(matrix, weights);
    double total = 0.0;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < matrix.size; ++i)
        if (!masked[i]) total += sums[i], ++kept;
    const double mean = total / static_cast<double>(kept);
    double deviation = 0.0;
    for (std::size_t i = 0; i < matrix.size; ++i) {
        if (masked[i]) continue;
        weights[i] *= std::sqrt(mean / sums[i]);
        deviation = std::fmax(deviation, std::fabs(sums[i] / mean - 1.0));
    }
    return deviation;
}

void apply(Contact_matrix& matrix, std::vector<double> weights, const Bin_mask& masked, Balance_mode mode) {
    if (mode == Balance_mode::limited) limit_weights(weights, masked);
    for (std::size_t i = 0; i < matrix.size; ++i)
        if (masked[i]) weights[i] = 0.0;
    for (std::size_t i = 0; i < matrix.size; ++i)
        for (std::size_t j = 0; j < matrix.size; ++j) matrix.at(i, j) *= weights[i] * weights[j];
}

}  // namespace

Bin_mask mask_empty_bins(const Contact_matrix& matrix) {
    const std::vector<double> sums = weighted_row_sums(matrix, std::vector<double>(matrix.size, 1.0));
    Bin_mask masked(matrix.size, false);
    for (std::size_t i = 0; i < matrix.size; ++i) masked[i] = !(sums[i] > 0.0);
    return masked;
}

void limit_weights(std::vector<double>& weights, const Bin_mask& masked) {
    std::vector<double> kept;
    for (std::size_t i = 0; i < weights.size(); ++i)
        if (!masked[i]) kept.push_back(weights[i]);
    if (kept.empty()) return;
    const auto middle = kept.begin() + static_cast<std::ptrdiff_t>(kept.size() / 2);
    std::nth_element(kept.begin(), middle, kept.end());
    const double median = *middle;
    if (!(median > 0.0)) return;
    for (double& weight : weights) weight = std::clamp(weight / median, 1.0 / weight_limit, weight_limit);
}

Bin_mask apply_weights(Contact_matrix& matrix, Balance_mode mode) {
    Bin_mask masked(matrix.size, false);
    for (std::size_t i = 0; i < matrix.size; ++i) {
        masked[i] = !std::isfinite(matrix.weights[i]);
        if (masked[i]) clear_bin(matrix, i);
    }
    apply(matrix, matrix.weights, masked, mode);
    return masked;
}

Bin_mask iterative_correction(Contact_matrix& matrix, Balance_mode mode) {
    const Bin_mask masked = mask_empty_bins(matrix);
    bool any_kept = false;
    for (bool bin_masked : masked) any_kept = any_kept || !bin_masked;
    if (!any_kept) return masked;
    std::vector<double> weights(matrix.size, 1.0);
    for (int round = 0; round < correction_rounds; ++round)
        if (correction_round(matrix, masked, weights) < correction_tolerance) break;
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
    return pairs > 0.0 && 1.0 - measured / pairs < dense_map_zero_share ? Balance_mode::full : mode;
}

Balancing balancing_of(const Contact_matrix& contacts, Balance_mode mode) {
    if (mode == Balance_mode::raw) return Balancing{};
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
    if (balancing.mode == Balance_mode::raw) return "";
    return balancing.weight_name.empty() ? "iterative correction" : "file";
}
