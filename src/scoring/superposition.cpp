/*
 * Finds the rotation or reflection that lays one set of beads on another with the least RMSD, and
 * measures distances between and within structures. superpose centres both structures, builds
 * their 3 x 3 covariance and hands it to orthogonal_fit, which splits it by one-sided Jacobi
 * rotations and multiplies the two sets of singular vectors into one orthogonal matrix. The motion
 * it returns holds that matrix and both centres, and moved_by can then apply it to a whole
 * structure. Beads are matched by index, so both structures must list them in the same order.
 */
#include "chromlat/scoring/superposition.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

using Matrix = std::array<std::array<double, 3>, 3>;

// One-sided Jacobi converges in a handful of sweeps for 3 x 3; the limit only guards against
// values that never settle (NaN).
constexpr int jacobi_sweeps = 60;
// Bounds the cosine of the angle between two columns, so the test does not depend on the scale of
// the coordinates. It lies a few times above the rounding of a double, about 2.2e-16.
constexpr double orthogonal_enough = 1e-15;
// A singular value this small against the largest leaves its direction free: the proper and the
// improper fit are then equally good.
constexpr double free_direction = 1e-12;

// Needs at least one bead: with none, zero is divided by zero and the coordinates are NaN.
Point centre_of(const Bead_coordinates& structure) {
    Point sum{0.0, 0.0, 0.0};
    for (const Point& bead : structure) {
        sum.x += bead.x;
        sum.y += bead.y;
        sum.z += bead.z;
    }
    const double n = static_cast<double>(structure.size());
    return Point{sum.x / n, sum.y / n, sum.z / n};
}

std::array<double, 3> offset(const Point& bead, const Point& centre) {
    return {bead.x - centre.x, bead.y - centre.y, bead.z - centre.z};
}

// sum over beads of (moving - its centre)(fixed - its centre)^T.
Matrix covariance(const Bead_coordinates& moving, const Point& moving_centre, const Bead_coordinates& fixed,
                  const Point& fixed_centre) {
    Matrix h{};
    for (std::size_t k = 0; k < moving.size(); ++k) {
        const auto a = offset(moving[k], moving_centre);
        const auto b = offset(fixed[k], fixed_centre);
        // The moving structure runs along the rows and the fixed one along the columns; swapped,
        // the fit would be the inverse rotation.
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) h[r][c] += a[r] * b[c];
    }
    return h;
}

double column_dot(const Matrix& m, int p, int q) {
    return m[0][p] * m[0][q] + m[1][p] * m[1][q] + m[2][p] * m[2][q];
}

void rotate_columns(Matrix& m, int p, int q, double c, double s) {
    for (int r = 0; r < 3; ++r) {
        // Both old values are read before either is overwritten, since each new column mixes the
        // two.
        const double mp = m[r][p], mq = m[r][q];
        m[r][p] = c * mp - s * mq;
        m[r][q] = s * mp + c * mq;
    }
}

// H V = W with orthogonal columns: W's column norms are H's singular values, and its normalised
// columns (completed where a norm vanishes) the left singular vectors.
void orthogonalise_columns(Matrix& w, Matrix& v) {
    // Turning one pair of columns can spoil the right angle of a pair done earlier, so the sweeps
    // repeat until one passes without a rotation.
    for (int sweep = 0; sweep < jacobi_sweeps; ++sweep) {
        bool rotated = false;
        for (int p = 0; p < 2; ++p) {
            for (int q = p + 1; q < 3; ++q) {
                const double alpha = column_dot(w, p, p), beta = column_dot(w, q, q),
                             gamma = column_dot(w, p, q);
                if (std::abs(gamma) <= orthogonal_enough * std::sqrt(alpha * beta) || gamma == 0.0) continue;
                // t is the smaller root of t^2 + 2 zeta t - 1 = 0, the tangent of the angle that
                // brings the dot product to zero. With alpha = beta = 1 and gamma = 0.5, zeta is
                // 0, t is 1 and c is 0.707; the squared norms become 0.5 and 1.5.
                const double zeta = (beta - alpha) / (2.0 * gamma);
                const double t = std::copysign(1.0, zeta) / (std::abs(zeta) + std::sqrt(1.0 + zeta * zeta));
                const double c = 1.0 / std::sqrt(1.0 + t * t);
                rotate_columns(w, p, q, c, c * t);
                // V takes the same turn as W, which keeps H V = W true after each step.
                rotate_columns(v, p, q, c, c * t);
                rotated = true;
            }
        }
        if (!rotated) return;
    }
}

std::array<double, 3> cross(const std::array<double, 3>& a, const std::array<double, 3>& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

double norm(const std::array<double, 3>& a) { return std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]); }

// A unit vector orthogonal to the unit vectors given (none, one or two).
std::array<double, 3> completing_vector(const std::vector<std::array<double, 3>>& known) {
    if (known.size() == 2) return cross(known[0], known[1]);
    const std::array<double, 3> first = known.empty() ? std::array<double, 3>{1.0, 0.0, 0.0} : known[0];
    if (known.empty()) return first;
    std::array<double, 3> axis{0.0, 0.0, 0.0};
    int smallest = 0;
    // Crossing with the axis of the smallest component keeps the length well above zero: in a unit
    // vector that component is at most 0.577, so the length is at least 0.816.
    for (int r = 1; r < 3; ++r)
        if (std::abs(first[r]) < std::abs(first[smallest])) smallest = r;
    axis[smallest] = 1.0;
    std::array<double, 3> other = cross(first, axis);
    const double length = norm(other);
    for (double& value : other) value /= length;
    return other;
}

// The left singular vectors as columns of U, in the order of W's columns.
Matrix left_vectors(const Matrix& w, double largest) {
    std::array<std::array<double, 3>, 3> columns{};
    std::array<bool, 3> known{};
    std::vector<std::array<double, 3>> found;
    for (int c = 0; c < 3; ++c) {
        const std::array<double, 3> column{w[0][c], w[1][c], w[2][c]};
        const double length = norm(column);
        // Normalising so short a column would blow rounding error up into a direction, so it is
        // left to the second loop.
        if (length <= free_direction * largest || length == 0.0) continue;
        columns[c] = {column[0] / length, column[1] / length, column[2] / length};
        known[c] = true;
        found.push_back(columns[c]);
    }
    // Gaps are filled only once the measured columns are all found, so that each filler is
    // orthogonal to them. Beads on a line leave two columns to fill; beads all at one point leave
    // three, which become (1, 0, 0), (0, 0, 1) and (0, -1, 0).
    for (int c = 0; c < 3; ++c) {
        if (known[c]) continue;
        columns[c] = completing_vector(found);
        found.push_back(columns[c]);
    }
    Matrix u{};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) u[r][c] = columns[c][r];
    return u;
}

double determinant(const Matrix& m) {
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
           m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

// R = V U^T maximises trace(R H) over orthogonal matrices, H = U S V^T being the covariance.
Matrix orthogonal_fit(const Matrix& h) {
    Matrix w = h;  // W = U S
    Matrix v{{{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}}};
    orthogonalise_columns(w, v);
    std::array<double, 3> singular{};
    for (int c = 0; c < 3; ++c) singular[c] = std::sqrt(column_dot(w, c, c));
    const double largest = std::max({singular[0], singular[1], singular[2]});
    Matrix u = left_vectors(w, largest);
    Matrix r{};
    auto multiply = [&] {
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) r[i][j] = v[i][0] * u[j][0] + v[i][1] * u[j][1] + v[i][2] * u[j][2];
    };
    multiply();
    const int least = static_cast<int>(std::min_element(singular.begin(), singular.end()) - singular.begin());
    // Flipping the column of V with the least singular value turns the reflection into a rotation
    // and lowers trace(R H) by twice that value. With singular values 5, 2 and 0, as for flat
    // structures, the trace stays 7; with 5, 2 and 1 a rotation would reach only 6 against 8, so
    // the reflection is kept.
    if (determinant(r) < 0.0 && singular[least] <= free_direction * largest) {
        // The mirror gains nothing: take the rotation that fits as well.
        for (int i = 0; i < 3; ++i) v[i][least] = -v[i][least];
        multiply();
    }
    return r;
}

Point moved_point(const Superposition& motion, const Point& bead) {
    const auto a = offset(bead, motion.moving_centre);
    const auto& r = motion.rotation;
    return Point{r[0][0] * a[0] + r[0][1] * a[1] + r[0][2] * a[2] + motion.fixed_centre.x,
                 r[1][0] * a[0] + r[1][1] * a[1] + r[1][2] * a[2] + motion.fixed_centre.y,
                 r[2][0] * a[0] + r[2][1] * a[1] + r[2][2] * a[2] + motion.fixed_centre.z};
}

}  // namespace

Bead_coordinates bead_coordinates_of(const Double_list& chain) {
    Bead_coordinates coordinates;
    coordinates.reserve(chain.size());
    for (std::size_t k = 0; k < chain.size(); ++k) coordinates.push_back(chain.point(k));
    return coordinates;
}

Superposition superpose(const Bead_coordinates& moving, const Bead_coordinates& fixed) {
    Superposition motion{};
    motion.moving_centre = centre_of(moving);
    motion.fixed_centre = centre_of(fixed);
    motion.rotation = orthogonal_fit(covariance(moving, motion.moving_centre, fixed, motion.fixed_centre));
    // The matrix is orthogonal, so its determinant is 1 or -1 up to rounding and the sign decides.
    motion.mirrored = determinant(motion.rotation) < 0.0;
    double sum = 0.0;
    for (std::size_t k = 0; k < moving.size(); ++k)
        sum += squared_distance(moved_point(motion, moving[k]), fixed[k]);
    motion.rmsd = std::sqrt(sum / static_cast<double>(moving.size()));
    return motion;
}

Bead_coordinates moved_by(const Superposition& motion, const Bead_coordinates& structure) {
    Bead_coordinates moved;
    moved.reserve(structure.size());
    for (const Point& bead : structure) moved.push_back(moved_point(motion, bead));
    return moved;
}

// Makes no fit first: a structure and its copy shifted by 3 give 3, where superpose would reach 0.
// b needs as many beads as a, and a at least one.
double rmsd_as_placed(const Bead_coordinates& a, const Bead_coordinates& b) {
    double sum = 0.0;
    for (std::size_t k = 0; k < a.size(); ++k) sum += squared_distance(a[k], b[k]);
    return std::sqrt(sum / static_cast<double>(a.size()));
}

// Two beads 2 apart lie 1 from their centre and give 1. Moving or turning the structure changes
// nothing, so no superposition is needed.
double radius_of_gyration(const Bead_coordinates& structure) {
    const Point centre = centre_of(structure);
    double sum = 0.0;
    for (const Point& bead : structure) sum += squared_distance(bead, centre);
    return std::sqrt(sum / static_cast<double>(structure.size()));
}
