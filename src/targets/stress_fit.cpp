#include "chromlat/targets/stress_fit.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <functional>

#include "chromlat/ensemble/run_pool.h"

namespace {

constexpr int scaling_rounds = 40;
constexpr std::size_t dimensions = 3;

using Columns = std::array<std::vector<double>, dimensions>;

// Rows handed to a thread at a time.
constexpr std::size_t rows_per_share = 64;

// Calls row(i) for every i < n, in shares over the threads; each row is computed alone, in the
// same order on any number of threads, so the fit does not depend on them.
void each_row(std::size_t n, int threads, const std::function<void(std::size_t)>& row) {
    run_in_shares(n, rows_per_share, threads, [&](std::size_t first, std::size_t last) {
        for (std::size_t i = first; i < last; ++i) row(i);
    });
}

// The double-centred matrix of squared targets, -1/2 J D^2 J, whose top eigenvectors scaled by
// the roots of their eigenvalues are the classical scaling.
std::vector<double> centred_squares(const DistanceMatrix& targets) {
    const std::size_t n = targets.size();
    std::vector<double> gram(n * n), row_means(n, 0.0);
    double mean = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = 0; j < n; ++j) {
            const double square = targets[i][j] * targets[i][j];
            gram[i * n + j] = square;
            row_means[i] += square / static_cast<double>(n);
        }
        mean += row_means[i] / static_cast<double>(n);
    }
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < n; ++j)
            gram[i * n + j] = -0.5 * (gram[i * n + j] - row_means[i] - row_means[j] + mean);
    return gram;
}

// Gram-Schmidt; returns the norm each column had before it was made a unit vector.
std::array<double, dimensions> orthonormalise(Columns& columns) {
    std::array<double, dimensions> norms{};
    for (std::size_t c = 0; c < dimensions; ++c) {
        for (std::size_t p = 0; p < c; ++p) {
            double dot = 0.0;
            for (std::size_t i = 0; i < columns[c].size(); ++i) dot += columns[c][i] * columns[p][i];
            for (std::size_t i = 0; i < columns[c].size(); ++i) columns[c][i] -= dot * columns[p][i];
        }
        double norm = 0.0;
        for (double value : columns[c]) norm += value * value;
        norms[c] = std::sqrt(norm);
        for (double& value : columns[c]) value = norms[c] > 0.0 ? value / norms[c] : 0.0;
    }
    return norms;
}

std::vector<Point> classical_scaling(const DistanceMatrix& targets, int threads) {
    const std::size_t n = targets.size();
    const std::vector<double> gram = centred_squares(targets);
    Columns columns;
    for (std::size_t c = 0; c < dimensions; ++c) {
        columns[c].resize(n);
        // A start that no centred eigenvector is orthogonal to in practice: cosines along the chain.
        for (std::size_t i = 0; i < n; ++i)
            columns[c][i] = std::cos(static_cast<double>((c + 1) * i) * M_PI / static_cast<double>(n));
    }
    std::array<double, dimensions> values{};
    for (int round = 0; round < scaling_rounds; ++round) {
        orthonormalise(columns);
        Columns product;
        for (std::size_t c = 0; c < dimensions; ++c) product[c].assign(n, 0.0);
        each_row(n, threads, [&](std::size_t i) {
            for (std::size_t c = 0; c < dimensions; ++c)
                for (std::size_t j = 0; j < n; ++j) product[c][i] += gram[i * n + j] * columns[c][j];
        });
        columns = std::move(product);
        values = orthonormalise(columns);
    }
    std::vector<Point> points(n);
    for (std::size_t i = 0; i < n; ++i) {
        points[i] = {columns[0][i] * std::sqrt(values[0]), columns[1][i] * std::sqrt(values[1]),
                     columns[2][i] * std::sqrt(values[2])};
    }
    return points;
}

// One Guttman transform: x_i = 1/n sum_j (t_ij / d_ij) (x_i - x_j) over pairs at a distance.
std::vector<Point> guttman_step(const DistanceMatrix& targets, const std::vector<Point>& points,
                                int threads) {
    const std::size_t n = points.size();
    std::vector<Point> next(n, Point{0.0, 0.0, 0.0});
    each_row(n, threads, [&](std::size_t i) {
        for (std::size_t j = 0; j < n; ++j) {
            const double distance = point_distance(points[i], points[j]);
            if (i == j || !(distance > 0.0)) continue;
            const double ratio = targets[i][j] / distance;
            next[i].x += ratio * (points[i].x - points[j].x);
            next[i].y += ratio * (points[i].y - points[j].y);
            next[i].z += ratio * (points[i].z - points[j].z);
        }
        next[i].x /= static_cast<double>(n), next[i].y /= static_cast<double>(n),
            next[i].z /= static_cast<double>(n);
    });
    return next;
}

}  // namespace

double point_distance(const Point& a, const Point& b) {
    const double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

std::vector<Point> stress_fit(const DistanceMatrix& targets, int iterations, int threads) {
    std::vector<Point> points = classical_scaling(targets, threads);
    for (int k = 0; k < iterations; ++k) points = guttman_step(targets, points, threads);
    return points;
}
