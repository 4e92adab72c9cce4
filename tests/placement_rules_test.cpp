/*
 * Checks the spacing and bond rules, which work on squared distances, against plain versions that
 * take the square root, and then the range of lattice sites visited around a centre. The
 * comparison concentrates on squares next to the limits, where rounding could make the two
 * disagree.
 */
#include "chromlat/engine/placement_rules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

// The rule as it reads: distances compared after the square root.
bool plainly_too_close(double squared) {
    const double distance = std::sqrt(squared);
    // A NaN fails both comparisons, so it counts as not too close, and the fast rule has to agree.
    return distance < min_bead_spacing || distance == forbidden_spacing;
}

bool plainly_bond_broken(double squared) {
    return plainly_too_close(squared) || std::sqrt(squared) > max_bond_length;
}

}  // namespace

TEST(PlacementRules, SpacingRuleAgreesWithTheSquareRootAtTheEdges) {
    const Spacing_rule rule = make_spacing_rule(min_bead_spacing, max_bond_length);
    std::vector<double> squares = {0.0, 1.0, 3.0, 4.0, 5.0, 8.0, 9.0, 10.0, 11.0, 1e300, INFINITY, NAN};
    // Neighbouring squares can share one root: just above 8 they lie 1.8e-15 apart and their roots
    // 3.1e-16, but doubles near 2.83 are 4.4e-16 apart. Hence several steps to either side.
    for (double edge : {4.0, 8.0, 10.0, rule.clear_above}) {
        double below = edge, above = edge;
        for (int step = 0; step < 4; ++step) {
            below = std::nextafter(below, 0.0);
            above = std::nextafter(above, INFINITY);
            squares.push_back(below);
            squares.push_back(above);
        }
    }
    std::mt19937 generator(7);
    std::uniform_real_distribution<double> near(3.5, 10.5);
    for (int k = 0; k < 10000; ++k) squares.push_back(near(generator));
    for (double squared : squares) {
        EXPECT_EQ(too_close(rule, squared), plainly_too_close(squared)) << squared;
        EXPECT_EQ(bond_broken(rule, squared), plainly_bond_broken(squared)) << squared;
    }
    EXPECT_TRUE(too_close(rule, 8.0));  // sqrt(8) rounds to 2 sqrt(2) exactly
    // The lower limit itself is allowed, as only a smaller distance is too close.
    EXPECT_FALSE(too_close(rule, 4.0));
    EXPECT_FALSE(bond_broken(rule, 10.0));
}

TEST(PlacementRules, BoxRunsFromTheTruncatedEndsWithinTheLattice) {
    std::vector<Point> sites;
    for_each_box_site(Point{0.5, 3.0, 10.0}, max_bond_length, 12, [&](double x, double y, double z) {
        sites.push_back(Point{x, y, z});
    });
    // x: trunc(-3.66) = -3 -> 0 .. trunc(4.66) = 4; y: trunc(-1.16) = -1 -> 0 .. 7;
    // z: trunc(5.84) = 5 .. trunc(14.16) = 14 -> 11, the lattice ending at 12.
    ASSERT_EQ(sites.size(), 5u * 8u * 7u);
    EXPECT_EQ(sites.front().x, 0.0);
    EXPECT_EQ(sites.front().y, 0.0);
    EXPECT_EQ(sites.front().z, 5.0);
    EXPECT_EQ(sites[1].z, 6.0);  // z innermost
    // z takes the 7 values 5 to 11, so index 7 is the first site of the next y.
    EXPECT_EQ(sites[7].y, 1.0);
    EXPECT_EQ(sites.back().x, 4.0);
    EXPECT_EQ(sites.back().y, 7.0);
    EXPECT_EQ(sites.back().z, 11.0);
}

TEST(PlacementRules, NoBoxAroundAnUnusableCentre) {
    // The first three centres have no usable integer range; around -9 the upper end, trunc(-4.84)
    // = -4, still lies below the lattice.
    for (const Point& centre :
         {Point{1e16, 0, 0}, Point{0, NAN, 0}, Point{0, 0, -INFINITY}, Point{-9, 0, 0}}) {
        int visited = 0;
        for_each_box_site(centre, max_bond_length, 100, [&](double, double, double) { ++visited; });
        EXPECT_EQ(visited, 0) << centre.x << " " << centre.y << " " << centre.z;
    }
}
