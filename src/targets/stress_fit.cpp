/*
 * Turns a target matrix into points by taking a classical scaling as the start and applying a
 * fixed number of Guttman steps. There is no convergence test, so the work depends on the matrix
 * size and the iteration count alone.
 */
#include "chromlat/targets/stress_fit.h"

#include <cmath>
#include <cstddef>

#include "chromlat/targets/classical_scaling.h"

namespace {

// One Guttman transform: x_i = 1/n sum_j (t_ij / d_ij) (x_i - x_j) over pairs at a distance.
std::vector<Point> guttman_step(const DistanceMatrix& targets, const std::vector<Point>& points,
                                int threads) {
    const std::size_t n = points.size();
    std::vector<Point> next(n, Point{0.0, 0.0, 0.0});
    // Each share reads the old points and writes only its own rows of next, so the shares need no
    // locking.
    each_row_share(n, threads, [&](std::size_t first, std::size_t last) {
        for (std::size_t i = first; i < last; ++i) {
            for (std::size_t j = 0; j < n; ++j) {
                const double distance = point_distance(points[i], points[j]);
                // Coincident points have no direction to move in and would divide by zero.
                if (i == j || !(distance > 0.0)) continue;
                // A ratio above 1 pushes the pair apart. Two points 1 apart with target 2 move to
                // -1 and 1 from 0 and 1, exactly 2 apart.
                const double ratio = targets[i][j] / distance;
                next[i].x += ratio * (points[i].x - points[j].x);
                next[i].y += ratio * (points[i].y - points[j].y);
                next[i].z += ratio * (points[i].z - points[j].z);
            }
            next[i].x /= static_cast<double>(n), next[i].y /= static_cast<double>(n),
                next[i].z /= static_cast<double>(n);
        }
    });
    return next;
}

}  // namespace

double point_distance(const Point& a, const Point& b) {
    const double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

std::vector<Point> stress_fit(const DistanceMatrix& targets, int iterations, int threads) {
    std::vector<Point> points = classical_scaling(
        targets.size(), [&targets](std::size_t i) { return targets[i].data(); }, threads);
    for (int k = 0; k < iterations; ++k) points = guttman_step(targets, points, threads);
    return points;
}
