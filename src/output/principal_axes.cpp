/*
 * Finds the directions in which the beads spread most and gives each bead's coordinates on the
 * first two. The beads are centred on their mean, their 3x3 scatter matrix is diagonalised in
 * place, and the axes are ranked by the diagonal this leaves. The output keeps bead order, and an
 * empty chain gives two empty lists.
 */
#include "chromlat/output/principal_axes.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <utility>

namespace {

using Matrix3 = std::array<std::array<double, 3>, 3>;

// A fixed number of sweeps, with no convergence test: once an off-diagonal entry is exactly zero
// its rotation is skipped.
constexpr int jacobi_sweeps = 50;

// The sums are not divided by the bead count: a common factor changes neither the eigenvectors nor
// the order of the eigenvalues, which is what the caller uses.
Matrix3 covariance_of(const Double_list& chain, const std::array<double, 3>& mean) {
    Matrix3 c{};
    for (std::size_t k = 0; k < chain.size(); ++k) {
        const Point bead = chain.point(k);
        const std::array<double, 3> p{bead.x - mean[0], bead.y - mean[1], bead.z - mean[2]};
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b) c[a][b] += p[a] * p[b];
    }
    return c;
}

// Cyclic Jacobi rotations: c becomes diagonal (its eigenvalues), the columns of the result
// its eigenvectors.
Matrix3 eigenvectors_of(Matrix3& c) {
    Matrix3 v{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    for (int sweep = 0; sweep < jacobi_sweeps; ++sweep) {
        for (int p = 0; p < 2; ++p)
            for (int q = p + 1; q < 3; ++q) {
                // Also keeps the division by c[p][q] below away from zero.
                if (c[p][q] == 0.0) continue;
                const double theta = (c[q][q] - c[p][p]) / (2.0 * c[p][q]);
                // The smaller root of t * t + 2 * theta * t - 1 = 0, so the angle is at most 45
                // degrees. With c[p][p] = c[q][q] = 2 and c[p][q] = 1, theta is 0, t is 1, and the
                // diagonal becomes 1 and 3.
                const double t =
                    std::copysign(1.0, theta) / (std::abs(theta) + std::sqrt(theta * theta + 1.0));
                const double cs = 1.0 / std::sqrt(t * t + 1.0), sn = t * cs;
                // Columns first, then rows: both are needed to keep c symmetric with the same
                // eigenvalues. Each pair is read before either entry is overwritten.
                for (int k = 0; k < 3; ++k) {
                    const double ckp = c[k][p], ckq = c[k][q];
                    c[k][p] = cs * ckp - sn * ckq;
                    c[k][q] = sn * ckp + cs * ckq;
                }
                for (int k = 0; k < 3; ++k) {
                    const double cpk = c[p][k], cqk = c[q][k];
                    c[p][k] = cs * cpk - sn * cqk;
                    c[q][k] = sn * cpk + cs * cqk;
                }
                // v takes the column rotation alone, so column i of v stays matched to c[i][i].
                for (int k = 0; k < 3; ++k) {
                    const double vkp = v[k][p], vkq = v[k][q];
                    v[k][p] = cs * vkp - sn * vkq;
                    v[k][q] = sn * vkp + cs * vkq;
                }
            }
    }
    return v;
}

}  // namespace

Projection project_on_principal_axes(const Double_list& chain) {
    const std::size_t n = chain.size();
    std::array<double, 3> mean{};
    for (std::size_t k = 0; k < n; ++k) {
        const Point bead = chain.point(k);
        mean[0] += bead.x / static_cast<double>(n);
        mean[1] += bead.y / static_cast<double>(n);
        mean[2] += bead.z / static_cast<double>(n);
    }
    Matrix3 c = covariance_of(chain, mean);
    const Matrix3 v = eigenvectors_of(c);
    // Jacobi leaves the eigenvalues unsorted, so indices are ranked instead of moving columns: a
    // diagonal of 1, 5, 3 gives the order 1, 2, 0.
    std::array<int, 3> order{0, 1, 2};
    for (int a = 0; a < 3; ++a)
        for (int b = a + 1; b < 3; ++b)
            if (c[order[b]][order[b]] > c[order[a]][order[a]]) std::swap(order[a], order[b]);
    Projection projection;
    for (std::size_t k = 0; k < n; ++k) {
        const Point bead = chain.point(k);
        const std::array<double, 3> p{bead.x - mean[0], bead.y - mean[1], bead.z - mean[2]};
        // The sign of an axis is whatever the rotations left, so the view may come out mirrored.
        projection.us.push_back(p[0] * v[0][order[0]] + p[1] * v[1][order[0]] + p[2] * v[2][order[0]]);
        projection.vs.push_back(p[0] * v[0][order[1]] + p[1] * v[1][order[1]] + p[2] * v[2][order[1]]);
    }
    return projection;
}
