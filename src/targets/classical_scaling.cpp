/*
 * Places beads in three dimensions from their pairwise targets by repeated multiplication with the
 * centred matrix of squared targets. Three cosine columns are made orthonormal, multiplied by the
 * matrix and made orthonormal again, round after round, until they approximate its leading
 * eigenvectors. The norms found after the last product serve as eigenvalues, and their roots scale
 * the columns into coordinates. Only the product is shared among threads; the rest runs on the
 * caller's thread.
 */
#include "chromlat/targets/classical_scaling.h"

#include <array>
#include <cmath>

#include "chromlat/ensemble/run_pool.h"

namespace {

// The number of rounds is fixed, with no test for convergence, so the cost depends only on the
// number of beads.
constexpr int scaling_rounds = 40;
constexpr std::size_t dimensions = 3;
constexpr std::size_t rows_per_share = 64;  // rows handed to a thread at a time

using Columns = std::array<std::vector<double>, dimensions>;

// Gram-Schmidt; returns the norm each column had before it was made a unit vector.
std::array<double, dimensions> orthonormalise(Columns& columns) {
    std::array<double, dimensions> norms{};
    for (std::size_t c = 0; c < dimensions; ++c) {
        // Each projection is taken from the column as the earlier subtractions left it. Columns
        // before c are already unit vectors, so the dot product needs no division.
        for (std::size_t p = 0; p < c; ++p) {
            double dot = 0.0;
            for (std::size_t i = 0; i < columns[c].size(); ++i) dot += columns[c][i] * columns[p][i];
            for (std::size_t i = 0; i < columns[c].size(); ++i) columns[c][i] -= dot * columns[p][i];
        }
        double norm = 0.0;
        for (double value : columns[c]) norm += value * value;
        norms[c] = std::sqrt(norm);
        // A column with nothing left after the projections becomes zeros instead of NaN, and its
        // axis stays flat.
        for (double& value : columns[c]) value = norms[c] > 0.0 ? value / norms[c] : 0.0;
    }
    return norms;
}

void centre(std::vector<double>& column) {
    double mean = 0.0;
    for (double value : column) mean += value;
    mean /= static_cast<double>(column.size());
    for (double& value : column) value -= mean;
}

// -1/2 J S J applied to the columns, S the squared targets of the beads with a zero diagonal.
Columns centred_product(const std::vector<std::size_t>& beads, const Target_row& row, Columns columns,
                        int threads) {
    const std::size_t n = beads.size();
    // Centring before and after the product applies J on both sides without forming it, so a shift
    // common to a whole column has no effect.
    for (std::vector<double>& column : columns) centre(column);
    Columns product;
    for (std::vector<double>& column : product) column.assign(n, 0.0);
    // Each share writes only the product entries of its own rows, and each row sums over j in the
    // same order, so neither locks nor the number of threads affect the result.
    each_row_share(n, threads, [&](std::size_t first, std::size_t last) {
        for (std::size_t i = first; i < last; ++i) {
            const double* targets = row(beads[i]);
            std::array<double, dimensions> sums{};
            for (std::size_t j = 0; j < n; ++j) {
                const double target = targets[beads[j]];
                const double square = j == i ? 0.0 : target * target;
                for (std::size_t c = 0; c < dimensions; ++c) sums[c] += square * columns[c][j];
            }
            for (std::size_t c = 0; c < dimensions; ++c) product[c][i] = sums[c];
        }
    });
    for (std::vector<double>& column : product) {
        centre(column);
        for (double& value : column) value *= -0.5;
    }
    return product;
}

}  // namespace

void each_row_share(std::size_t n, int threads,
                    const std::function<void(std::size_t first, std::size_t last)>& part) {
    run_in_shares(n, rows_per_share, threads, part);
}

std::vector<Point> classical_scaling(std::size_t n, const Target_row& row, int threads) {
    std::vector<std::size_t> beads(n);
    for (std::size_t i = 0; i < n; ++i) beads[i] = i;
    return classical_scaling(beads, row, threads);
}

std::vector<Point> classical_scaling(const std::vector<std::size_t>& beads, const Target_row& row,
                                     int threads) {
    const std::size_t n = beads.size();
    Columns columns;
    for (std::size_t c = 0; c < dimensions; ++c) {
        columns[c].resize(n);
        // A start that no centred eigenvector is orthogonal to in practice: cosines along the chain.
        for (std::size_t i = 0; i < n; ++i)
            columns[c][i] = std::cos(static_cast<double>((c + 1) * i) * M_PI / static_cast<double>(n));
    }
    std::array<double, dimensions> values{};
    for (int round = 0; round < scaling_rounds; ++round) {
        // The columns must be unit vectors going into the product, or the norms taken after it
        // would not measure the eigenvalues.
        orthonormalise(columns);
        columns = centred_product(beads, row, std::move(columns), threads);
        values = orthonormalise(columns);
    }
    // Two beads with target 2 show the scaling: a centred unit column (0.707, -0.707) becomes
    // (1.414, -1.414) in the product, with norm 2. Times the root of 2, the unit column gives 1
    // and -1, which are 2 apart.
    std::vector<Point> points(n);
    for (std::size_t i = 0; i < n; ++i)
        points[i] = {columns[0][i] * std::sqrt(values[0]), columns[1][i] * std::sqrt(values[1]),
                     columns[2][i] * std::sqrt(values[2])};
    return points;
}
