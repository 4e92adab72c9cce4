#include "chromlat/scoring/superposition.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "chromlat/ensemble/structure_comparison.h"

// Least-RMSD superposition over rotations and reflections, and the comparison of an ensemble's
// runs built on it.
namespace {

using Matrix = std::array<std::array<double, 3>, 3>;

Bead_coordinates random_walk(unsigned seed, int beads) {
    std::mt19937 random(seed);
    std::normal_distribution<double> step(0.0, 1.0);
    Bead_coordinates walk{{0.0, 0.0, 0.0}};
    for (int k = 1; k < beads; ++k)
        walk.push_back(
            {walk.back().x + step(random), walk.back().y + step(random), walk.back().z + step(random)});
    return walk;
}

Bead_coordinates transformed(const Bead_coordinates& structure, const Matrix& m, const Point& shift) {
    Bead_coordinates moved;
    for (const Point& p : structure)
        moved.push_back({m[0][0] * p.x + m[0][1] * p.y + m[0][2] * p.z + shift.x,
                         m[1][0] * p.x + m[1][1] * p.y + m[1][2] * p.z + shift.y,
                         m[2][0] * p.x + m[2][1] * p.y + m[2][2] * p.z + shift.z});
    return moved;
}

Matrix rotation_about_axis(double angle) {  // about (1, 1, 1) / sqrt(3)
    const double c = std::cos(angle), s = std::sin(angle), t = 1.0 - c, u = 1.0 / std::sqrt(3.0);
    return {{{t * u * u + c, t * u * u - s * u, t * u * u + s * u},
             {t * u * u + s * u, t * u * u + c, t * u * u - s * u},
             {t * u * u - s * u, t * u * u + s * u, t * u * u + c}}};
}

Matrix mirrored(Matrix m) {  // then x -> -x
    for (double& value : m[0]) value = -value;
    return m;
}

}  // namespace

TEST(Superposition, RigidCopiesLieExactlyOnTheOriginal) {
    const Bead_coordinates walk = random_walk(3, 40);
    Bead_coordinates plane;  // every bead at z = 0: a mirror through the plane is a rotation too
    for (const Point& p : walk) plane.push_back({p.x, p.y, 0.0});
    struct Case {
        const char* name;
        const Bead_coordinates& structure;
        Matrix motion;
        bool mirrored;
    };
    const Matrix identity{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    const Case cases[] = {
        {"itself", walk, identity, false},
        {"rotated", walk, rotation_about_axis(2.0), false},
        {"half turn", walk, rotation_about_axis(M_PI), false},
        {"mirrored", walk, mirrored(rotation_about_axis(0.7)), true},
        {"plane mirrored", plane, mirrored(identity), false},
    };
    for (const Case& c : cases) {
        const Bead_coordinates copy = transformed(c.structure, c.motion, {5.0, -3.0, 12.5});
        const Superposition motion = superpose(copy, c.structure);
        EXPECT_NEAR(motion.rmsd, 0.0, 1e-9) << c.name;
        EXPECT_EQ(motion.mirrored, c.mirrored) << c.name;
        EXPECT_NEAR(rmsd_as_placed(moved_by(motion, copy), c.structure), 0.0, 1e-9) << c.name;
    }
}

TEST(Superposition, NoOrthogonalMotionFitsBetter) {
    // For every seed: the fit is no worse than its own motion followed by a small turn, than the
    // mirror image of the best rotation, and than leaving the structure where it is.
    for (unsigned seed = 1; seed <= 20; ++seed) {
        const Bead_coordinates a = random_walk(seed, 30), b = random_walk(seed + 100, 30);
        const Superposition motion = superpose(a, b);
        const Bead_coordinates moved = moved_by(motion, a);
        EXPECT_NEAR(motion.rmsd, rmsd_as_placed(moved, b), 1e-9);
        EXPECT_LE(motion.rmsd, rmsd_as_placed(a, b) + 1e-12);
        for (double angle : {-0.01, 0.01}) {
            Bead_coordinates turned = transformed(moved, rotation_about_axis(angle), {0, 0, 0});
            EXPECT_LE(motion.rmsd, superpose(turned, b).rmsd + 1e-9);
            EXPECT_LE(motion.rmsd, rmsd_as_placed(turned, b) + 1e-12);
        }
        const Bead_coordinates image =
            transformed(a, mirrored(Matrix{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}), {0, 0, 0});
        EXPECT_NEAR(superpose(image, b).rmsd, motion.rmsd, 1e-9);  // mirrors are allowed either way
        EXPECT_NE(superpose(image, b).mirrored, motion.mirrored);
    }
}

TEST(Structure_comparison, AverageLinkageJoinsWhileTheMeanIsWithinTheCut) {
    struct Case {
        const char* name;
        std::vector<double> table;
        double cut;
        std::vector<int> clusters;
    };
    // Runs 1, 2 and 4 close, 3 and 5 far from them and from each other: by size, then first run.
    const std::vector<double> two_groups = {0, 1, 9, 1, 9,  //
                                            1, 0, 9, 2, 9,  //
                                            9, 9, 0, 9, 3,  //
                                            1, 2, 9, 0, 9,  //
                                            9, 9, 3, 9, 0};
    const Case cases[] = {
        {"every run alone", two_groups, 0.5, {1, 2, 3, 4, 5}},
        {"the closest pair", two_groups, 1.0, {1, 1, 2, 3, 4}},
        {"mean of 1 and 2 to 4 is 1.5", two_groups, 1.5, {1, 1, 2, 1, 3}},
        {"two groups", two_groups, 3.0, {1, 1, 2, 1, 2}},
        {"one", two_groups, 9.0, {1, 1, 1, 1, 1}},
    };
    for (const Case& c : cases) EXPECT_EQ(average_linkage_clusters(c.table, 5, c.cut), c.clusters) << c.name;
    EXPECT_EQ(medoid_of(two_groups, 5), 0u);
    EXPECT_EQ(medoid_of({0, 2, 2, 0}, 2), 0u);  // the first of equals
}

TEST(Structure_comparison, RunsLieOnTheMedoidWithTheirTableRmsd) {
    // Three rigid copies of one walk (one mirrored) and two other walks: the copies form one cluster
    // at RMSD 0, and every run superposed on the medoid lies at its table RMSD from it.
    const Bead_coordinates walk = random_walk(7, 50);
    const std::vector<Bead_coordinates> runs = {
        random_walk(8, 50), transformed(walk, rotation_about_axis(1.0), {1, 2, 3}), walk,
        transformed(walk, mirrored(rotation_about_axis(2.5)), {-4, 0, 9}), random_walk(9, 50)};
    const Structure_comparison comparison = compare_structures(runs, 2);
    ASSERT_EQ(comparison.runs, 5u);
    EXPECT_EQ(comparison.cluster[1], comparison.cluster[2]);
    EXPECT_EQ(comparison.cluster[2], comparison.cluster[3]);
    EXPECT_EQ(comparison.cluster[1], 1);
    EXPECT_NEAR(comparison.rmsd[1 * 5 + 3], 0.0, 1e-9);
    EXPECT_TRUE(comparison.mirrored[1 * 5 + 3]);
    EXPECT_TRUE(comparison.medoid >= 1 && comparison.medoid <= 3);
    for (std::size_t r = 0; r < 5; ++r) {
        EXPECT_NEAR(rmsd_as_placed(comparison.superposed[r], runs[comparison.medoid]),
                    comparison.rmsd[r * 5 + comparison.medoid], 1e-9);
        EXPECT_NEAR(comparison.rmsd[r * 5 + r], 0.0, 0.0);
    }
    // The spread of a bead is the RMS distance of the superposed runs from their mean.
    for (std::size_t b : {0u, 25u, 49u}) {
        Point mean{0, 0, 0};
        for (const Bead_coordinates& run : comparison.superposed) {
            mean.x += run[b].x / 5;
            mean.y += run[b].y / 5;
            mean.z += run[b].z / 5;
        }
        double sum = 0;
        for (const Bead_coordinates& run : comparison.superposed)
            sum += std::pow(run[b].x - mean.x, 2) + std::pow(run[b].y - mean.y, 2) +
                   std::pow(run[b].z - mean.z, 2);
        EXPECT_NEAR(comparison.rmsf[b], std::sqrt(sum / 5), 1e-9);
    }
}
