#include "targets/balancing.h"

#include <cmath>
#include <cstddef>

namespace {

constexpr int correction_rounds = 200;
constexpr double correction_tolerance = 1e-5;  // largest relative deviation of a row sum

void clear_bin(Contact_matrix& matrix, std::size_t bin) {
    for (std::size_t k = 0; k < matrix.size; ++k) matrix.at(bin, k) = matrix.at(k, bin) = 0.0;
}

std::vector<double> off_diagonal_row_sums(const Contact_matrix& matrix) {
    std::vector<double> sums(matrix.size, 0.0);
    for (std::size_t i = 0; i < matrix.size; ++i)
        for (std::size_t j = 0; j < matrix.size; ++j)
            if (i != j) sums[i] += matrix.at(i, j);
    return sums;
}

// Scales every unmasked row and column by mean / row sum once; returns the largest deviation seen.
double correction_round(Contact_matrix& matrix, const Bin_mask& masked) {
    const std::vector<double> sums = off_diagonal_row_sums(matrix);
    double total = 0.0;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < matrix.size; ++i)
        if (!masked[i]) total += sums[i], ++kept;
    const double mean = total / static_cast<double>(kept);
    std::vector<double> factors(matrix.size, 1.0);
    double deviation = 0.0;
    for (std::size_t i = 0; i < matrix.size; ++i) {
        if (masked[i]) continue;
        factors[i] = mean / sums[i];
        deviation = std::fmax(deviation, std::fabs(sums[i] / mean - 1.0));
    }
    for (std::size_t i = 0; i < matrix.size; ++i)
        for (std::size_t j = 0; j < matrix.size; ++j) matrix.at(i, j) *= std::sqrt(factors[i] * factors[j]);
    return deviation;
}

}  // namespace

Bin_mask mask_empty_bins(const Contact_matrix& matrix) {
    const std::vector<double> sums = off_diagonal_row_sums(matrix);
    Bin_mask masked(matrix.size, false);
    for (std::size_t i = 0; i < matrix.size; ++i) masked[i] = !(sums[i] > 0.0);
    return masked;
}

Bin_mask apply_weights(Contact_matrix& matrix) {
    Bin_mask masked(matrix.size, false);
    for (std::size_t i = 0; i < matrix.size; ++i) {
        masked[i] = !std::isfinite(matrix.weights[i]);
        if (masked[i]) clear_bin(matrix, i);
    }
    for (std::size_t i = 0; i < matrix.size; ++i)
        for (std::size_t j = 0; j < matrix.size; ++j)
            if (!masked[i] && !masked[j]) matrix.at(i, j) *= matrix.weights[i] * matrix.weights[j];
    return masked;
}

Bin_mask iterative_correction(Contact_matrix& matrix) {
    const Bin_mask masked = mask_empty_bins(matrix);
    bool any_kept = false;
    for (bool bin_masked : masked) any_kept = any_kept || !bin_masked;
    if (!any_kept) return masked;
    for (int round = 0; round < correction_rounds; ++round)
        if (correction_round(matrix, masked) < correction_tolerance) break;
    return masked;
}
