/*
 * Checks which sites a bead may move to: the 26 unit offsets around it, cut down by the box of its
 * chain and by a distance limit to its chain neighbours. Small cases with hand-worked answers come
 * first, one rule at a time; then a plain listing written from the definition is compared with the
 * engine over random chains and a full sweep of neighbour offsets. Comparisons are exact on
 * doubles and include the order of the sites.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "chromlat/engine/candidate_moves.h"
#include "chromlat/model/simulation.h"
#include "support/capture.h"
#include "support/test_simulation.h"

namespace {

using Coords = std::array<double, 3>;

// Bead counts come from the lists, so the simulation's sizes match the nodes appended. The calls
// below number beads from 1: bead 1 is the first entry of its list.
Simulation make_simulation(const std::vector<Coords>& coarse, const std::vector<Coords>& fine = {}) {
    Simulation simulation = make_test_simulation(
        {.bead_count = static_cast<int>(coarse.size()), .fine_bead_count = static_cast<int>(fine.size())});
    for (const Coords& p : coarse) simulation.chain.append_node(p[0], p[1], p[2]);
    for (const Coords& p : fine) simulation.fine_chain.append_node(p[0], p[1], p[2]);
    return simulation;
}

// Keeps the order of the candidates, so comparing the result tests order as well as content.
std::vector<Coords> points_of(const CandidateList& candidates) {
    std::vector<Coords> points;
    for (const node& candidate : candidates) points.push_back(Coords{candidate.x, candidate.y, candidate.z});
    return points;
}

// The centre shifted by every offset in the candidate order (x outermost, z innermost),
// without the zero offset, kept when keep(dx, dy, dz) holds.
template <typename Keep>
std::vector<Coords> offsets_around(const Coords& centre, Keep keep) {
    std::vector<Coords> points;
    for (int dx = -1; dx <= 1; ++dx)
        for (int dy = -1; dy <= 1; ++dy)
            for (int dz = -1; dz <= 1; ++dz)
                if ((dx != 0 || dy != 0 || dz != 0) && keep(dx, dy, dz))
                    points.push_back(Coords{centre[0] + dx, centre[1] + dy, centre[2] + dz});
    return points;
}

}  // namespace

TEST(Around_pos, InteriorBeadHasAll26InOrder) {
    Simulation simulation = make_simulation({{10, 10, 10}, {11, 10, 10}, {12, 10, 10}});
    const std::vector<Coords> expected = offsets_around({11, 10, 10}, [](int, int, int) { return true; });
    ASSERT_EQ(expected.size(), 26u);
    // The arguments are the chain (1 coarse, 2 fine), the bead, the chain length and the limit. No
    // candidate is more than sqrt(6) from a neighbour here, so a limit of 8 drops nothing.
    EXPECT_EQ(points_of(simulation.around_pos(1, 2, 3, 8.0)), expected);
    EXPECT_EQ(expected.front(), (Coords{10, 9, 9}));
    // The zero offset would be number 13 of the 27; with it left out, (0, 0, -1) at 12 is followed
    // directly by (0, 0, +1) at 13.
    EXPECT_EQ(expected[12], (Coords{11, 10, 9}));
    EXPECT_EQ(expected[13], (Coords{11, 10, 11}));
}

TEST(Around_pos, BoxWallsDropTheirOffsets) {
    // Two beads: the box is 0 <= c < 10 on every axis.
    struct Wall_case {
        Coords bead;
        Coords partner;
        std::array<int, 3> dropped;  // offset no longer allowed on each axis (0: none)
    };
    // A low wall, a high wall, each axis by itself, and two opposite corners where all three axes
    // lose an offset.
    const std::vector<Wall_case> cases = {
        {{0, 0, 0}, {1, 1, 1}, {-1, -1, -1}}, {{9, 5, 5}, {8, 5, 5}, {+1, 0, 0}},
        {{5, 0, 5}, {5, 1, 5}, {0, -1, 0}},   {{5, 5, 9}, {5, 5, 8}, {0, 0, +1}},
        {{9, 9, 9}, {8, 8, 8}, {+1, +1, +1}},
    };
    for (const Wall_case& wall : cases) {
        Simulation simulation = make_simulation({wall.bead, wall.partner});
        // An offset is out as soon as one axis steps through its wall; the partner is too close
        // for the limit of 8 to matter.
        const std::vector<Coords> expected = offsets_around(wall.bead, [&](int dx, int dy, int dz) {
            const std::array<int, 3> offset{dx, dy, dz};
            for (int axis = 0; axis < 3; ++axis)
                if (wall.dropped[axis] != 0 && offset[axis] == wall.dropped[axis]) return false;
            return true;
        });
        EXPECT_EQ(points_of(simulation.around_pos(1, 1, 2, 8.0)), expected);
    }
    Simulation corner = make_simulation({{0, 0, 0}, {1, 1, 1}});
    // Two values remain on each axis, so 2 x 2 x 2 sites less the bead's own.
    EXPECT_EQ(corner.around_pos(1, 1, 2, 8.0).size(), 7u);
}

TEST(Around_pos, BoxComesFromTheChainLengthNotTheLattice) {
    // Coarse chain of 2 (lattice 10); fine chain of 4, so its box is 0 <= c < 20.
    Simulation simulation =
        make_simulation({{9, 5, 5}, {8, 5, 5}}, {{12, 12, 12}, {13, 12, 12}, {19, 12, 12}, {19, 13, 12}});
    // Bead 1 at 12 lies beyond the coarse box of 10 and still has all its sites.
    EXPECT_EQ(simulation.around_pos(2, 1, 4, 8.0).size(), 26u);
    const std::vector<Coords> at_wall = points_of(simulation.around_pos(2, 4, 4, 8.0));
    // x = 20 is outside, which leaves 2 x 3 x 3 sites less the bead's own.
    EXPECT_EQ(at_wall.size(), 17u);
    for (const Coords& point : at_wall) EXPECT_LE(point[0], 19);
    // The coarse bead at x = 9 loses x = 10 when the length passed is 2. With length 4 the box
    // reaches 20 and the same bead keeps all 26, so the argument sets the box.
    EXPECT_EQ(simulation.around_pos(1, 1, 2, 8.0).size(), 17u);
    EXPECT_EQ(simulation.around_pos(1, 1, 4, 8.0).size(), 26u);
}

TEST(Around_pos, DistanceEqualToTheLimitIsAllowed) {
    // Bead 2 (last) at (5, 5, 5), bead 1 at (5, 5, 2); candidate (4, 5, 6) is sqrt(17) away.
    Simulation simulation = make_simulation({{5, 5, 2}, {5, 5, 5}});
    auto listed = [&](double limit) {
        const std::vector<Coords> points = points_of(simulation.around_pos(1, 2, 2, limit));
        return std::find(points.begin(), points.end(), Coords{4, 5, 6}) != points.end();
    };
    EXPECT_TRUE(listed(std::sqrt(17.0)));
    // The nearest double below sqrt(17) must already exclude the site, so a comparison with any
    // slack would fail here.
    EXPECT_FALSE(listed(std::nextafter(std::sqrt(17.0), 0.0)));
    // sqrt(17) is about 4.123, between these two limits.
    EXPECT_TRUE(listed(4.2));
    EXPECT_FALSE(listed(4.1));
    // Exactly 4: (5, 5, 6) is listed, (4, 5, 6) is not.
    const std::vector<Coords> at_four = points_of(simulation.around_pos(1, 2, 2, 4.0));
    EXPECT_NE(std::find(at_four.begin(), at_four.end(), Coords{5, 5, 6}), at_four.end());
    EXPECT_EQ(std::find(at_four.begin(), at_four.end(), Coords{4, 5, 6}), at_four.end());
}

TEST(Around_pos, OnlyChainNeighboursConstrain) {
    // (5,5,5) - (6,5,5) - (7,5,5), limit 1.
    Simulation simulation = make_simulation({{5, 5, 5}, {6, 5, 5}, {7, 5, 5}});
    // Bead 3 does not count: (6, 4, 5) is sqrt(2) from it and still listed under a limit of 1. The
    // site (6, 5, 5) is listed although bead 2 stands on it, so occupied sites are not filtered
    // out here.
    EXPECT_EQ(points_of(simulation.around_pos(1, 1, 3, 1.0)),
              (std::vector<Coords>{{6, 4, 5}, {6, 5, 4}, {6, 5, 5}, {6, 5, 6}, {6, 6, 5}}));
    EXPECT_EQ(points_of(simulation.around_pos(1, 3, 3, 1.0)),
              (std::vector<Coords>{{6, 4, 5}, {6, 5, 4}, {6, 5, 5}, {6, 5, 6}, {6, 6, 5}}));
    // The middle bead must stay within 1 of both: only its own site would, and that is never listed.
    EXPECT_TRUE(simulation.around_pos(1, 2, 3, 1.0).empty());
    // One step sideways from the middle is sqrt(2) from both neighbours; a diagonal step such as
    // (6, 4, 4) is sqrt(3) away and drops out.
    EXPECT_EQ(points_of(simulation.around_pos(1, 2, 3, std::sqrt(2.0))),
              (std::vector<Coords>{{6, 4, 5}, {6, 5, 4}, {6, 5, 6}, {6, 6, 5}}));
}

TEST(Around_pos, TwoBeadChainEachConstrainedByTheOther) {
    Simulation simulation = make_simulation({{5, 5, 5}, {6, 5, 5}});
    // An end bead has a single neighbour, so each list is the other bead's site and the four sites
    // around it in the plane one step away.
    EXPECT_EQ(points_of(simulation.around_pos(1, 1, 2, 1.0)),
              (std::vector<Coords>{{6, 4, 5}, {6, 5, 4}, {6, 5, 5}, {6, 5, 6}, {6, 6, 5}}));
    EXPECT_EQ(points_of(simulation.around_pos(1, 2, 2, 1.0)),
              (std::vector<Coords>{{5, 4, 5}, {5, 5, 4}, {5, 5, 5}, {5, 5, 6}, {5, 6, 5}}));
}

TEST(Around_pos, FineBeadOffTheLatticeStaysOnItsShiftedGrid) {
    Simulation simulation = make_simulation({{0, 0, 0}, {2, 0, 0}}, {{3.5, 0.5, 5.0}, {4.5, 0.5, 5.0}});
    // y = 0.5 - 1 is below the wall at 0, so the nine offsets with dy = -1 go; the 17 others keep
    // their fractions.
    const std::vector<Coords> expected =
        offsets_around({3.5, 0.5, 5.0}, [](int, int dy, int) { return dy != -1; });
    ASSERT_EQ(expected.size(), 17u);
    const std::vector<Coords> found = points_of(simulation.around_pos(2, 1, 2, 8.0));
    EXPECT_EQ(found, expected);
    // x stays at 2.5, 3.5 or 4.5: sites are not rounded to whole numbers.
    for (const Coords& point : found) EXPECT_NE(point[0], std::floor(point[0]));
}

TEST(Around_pos, ValuesAreReachedByRepeatedAddition) {
    // 0.3 - 1 is below 0; -0.7 + 1 gives 0.30000000000000004, not 0.3, so no point is the
    // bead's own site and all 18 points of the box are listed.
    Simulation simulation = make_simulation({{0, 0, 0}, {2, 0, 0}}, {{5, 0.3, 5}, {5, 1.3, 5}});
    // Computed the way the sites are, because a literal 0.3 would not compare equal.
    const double shifted = (0.3 - 1) + 1;
    ASSERT_NE(shifted, 0.3);
    const std::vector<Coords> found = points_of(simulation.around_pos(2, 1, 2, 8.0));
    // y has two values left, the shifted one and the one near 1.3, so 3 x 2 x 3 sites.
    ASSERT_EQ(found.size(), 18u);
    // z runs fastest, so the second site has the lowest x, the lowest y left and the middle z.
    EXPECT_EQ(found[1], (Coords{4, shifted, 5}));
    // This site differs from the bead's own by rounding alone and must still be listed.
    EXPECT_NE(std::find(found.begin(), found.end(), Coords{5, shifted, 5}), found.end());
}

TEST(Around_pos, ChangesNothing) {
    Simulation simulation = make_simulation({{5, 5, 5}, {6, 5, 5}, {7, 6, 5}});
    const std::vector<double> xs = simulation.chain.xs;
    // A marker value: a listing that recomputed or reset the cost would replace it.
    simulation.current_cost = 4.5;
    simulation.around_pos(1, 2, 3, 8.0);
    EXPECT_EQ(simulation.chain.xs, xs);
    EXPECT_EQ(simulation.current_cost, 4.5);
}

TEST(Around_pos, SingleBeadChainEndsTheProcess) {
    Simulation simulation = make_simulation({{3, 3, 3}});
    // The call ends the process, so it runs in a child whose exit status and output can be
    // checked.
    child_outcome outcome = run_in_child([&] { simulation.around_pos(1, 1, 1, 8.0); });
    EXPECT_TRUE(outcome.exited);
    EXPECT_EQ(outcome.exit_status, 1);
    EXPECT_EQ(outcome.out, "This is beyond the number of node in the list! Cannot get value!\n");
}

namespace {

// The sites straight from their definition: each axis value by repeated addition of 1 from
// p - 1 while at most p + 1, inside the box, not the bead's own site, within limit of the chain
// neighbours by the square root itself.
std::vector<Coords> direct_listing(const std::vector<Coords>& chain, int bead, double limit) {
    const int n = static_cast<int>(chain.size());
    // Five units per bead: a chain of 2 has a box of 10, one of 4 a box of 20.
    const double box = 5.0 * n;
    const Coords& centre = chain[bead - 1];
    std::vector<int> neighbours;
    // A middle bead is held by both neighbours, an end bead by its one.
    if (bead > 1 && bead < n)
        neighbours = {bead - 1, bead + 1};
    else if (bead == 1)
        neighbours = {2};
    else if (bead == n)
        neighbours = {bead - 1};
    std::vector<double> axes[3];
    // Values outside the box are stepped over, not clamped: a bead at 0 tries -1, 0 and 1 and
    // keeps 0 and 1.
    for (int a = 0; a < 3; ++a)
        for (double v = centre[a] - 1; v <= centre[a] + 1 && axes[a].size() < 3; v += 1)
            if (v >= 0 && v < box) axes[a].push_back(v);
    std::vector<Coords> sites;
    for (double x : axes[0])
        for (double y : axes[1])
            for (double z : axes[2]) {
                // Exact comparison on purpose: a value that repeated addition moved by a rounding
                // is a different site.
                if (x == centre[0] && y == centre[1] && z == centre[2]) continue;
                bool within = true;
                for (int m : neighbours) {
                    const Coords& p = chain[m - 1];
                    // Only a distance above the limit rejects, so one equal to it passes.
                    within = within && !(std::sqrt((x - p[0]) * (x - p[0]) + (y - p[1]) * (y - p[1]) +
                                                   (z - p[2]) * (z - p[2])) > limit);
                }
                if (within) sites.push_back(Coords{x, y, z});
            }
    return sites;
}

}  // namespace

TEST(Around_pos, MaskAndListAgreeWithTheDefinitionOverThousandsOfDraws) {
    // A fixed seed, so that a failing draw number can be found again.
    std::mt19937 generator(2026);
    const double limits[] = {2.0, std::sqrt(5.0), std::sqrt(8.0), 3.0, std::sqrt(10.0), 8.0, 1.0};
    int compared = 0;
    for (int draw = 0; draw < 20000; ++draw) {
        // Chains of 2 to 6 beads, so end beads and middle beads both occur.
        const int n = 2 + static_cast<int>(generator() % 5);
        const bool lattice = generator() % 2 == 0;
        // The range passes each wall by 1, so some beads start outside the box and their lists are
        // cut hard or empty.
        std::uniform_real_distribution<double> coordinate(-1.0, 5.0 * n + 1.0);
        std::vector<Coords> chain;
        for (int k = 0; k < n; ++k) {
            Coords p{coordinate(generator), coordinate(generator), coordinate(generator)};
            if (lattice)
                for (double& c : p) c = std::floor(c);
            // Beads close to their predecessor, so that bond limits keep some sites and drop others.
            if (k > 0 && generator() % 3 != 0)
                for (int a = 0; a < 3; ++a) p[a] = chain[k - 1][a] + static_cast<int>(generator() % 5) - 2;
            chain.push_back(p);
        }
        const int bead = 1 + static_cast<int>(generator() % static_cast<unsigned>(n));
        const double limit = limits[generator() % std::size(limits)];
        Simulation simulation = make_simulation(chain);
        const std::vector<Coords> expected = direct_listing(chain, bead, limit);
        EXPECT_EQ(points_of(simulation.around_pos(1, bead, n, limit)), expected) << "draw " << draw;
        // The same answer in its other form, read by index instead of as a list; both must match
        // the definition.
        const Candidate_sites sites = candidate_sites(simulation.chain, bead, n, limit);
        // Stops on a mismatch, because the loop below indexes expected by the engine's count.
        ASSERT_EQ(sites.count(), static_cast<int>(expected.size())) << "draw " << draw;
        for (int k = 0; k < sites.count(); ++k) {
            const Point site = sites.site(k);
            EXPECT_EQ((Coords{site.x, site.y, site.z}), expected[static_cast<std::size_t>(k)])
                << "draw " << draw;
        }
        compared += sites.count();
    }
    // Empty lists agree trivially; this total shows that the draws really compared sites.
    EXPECT_GT(compared, 50000);
}

TEST(Around_pos, BondLimitsAgreeWithTheDefinitionAtEveryNearbyOffset) {
    // Whole-number beads at every offset up to 15 apart on each axis, for limits inside, at the
    // edge of and beyond those whose bond masks are looked up.
    const double limits[] = {1.0, std::sqrt(2.0), 8.0, 8.5, 12.0, 12.5, 13.0};
    // Two beads give a box of 10, so sites from 4 to 6 never meet a wall and the bond limit alone
    // decides.
    const Coords centre{5, 5, 5};
    long compared = 0;
    for (const double limit : limits)
        for (int dx = -15; dx <= 15; ++dx)
            for (int dy = -15; dy <= 15; ++dy)
                for (int dz = -15; dz <= 15; ++dz) {
                    // The neighbour is placed at centre minus the offset, so the offset is the
                    // vector from neighbour to bead. It may fall outside the box, which is fine
                    // since only the sites of bead 1 are listed.
                    const std::vector<Coords> chain{centre, {centre[0] - dx, centre[1] - dy, centre[2] - dz}};
                    Simulation simulation = make_simulation(chain);
                    const Candidate_sites sites = candidate_sites(simulation.chain, 1, 2, limit);
                    const std::vector<Coords> expected = direct_listing(chain, 1, limit);
                    ASSERT_EQ(sites.count(), static_cast<int>(expected.size()))
                        << "limit " << limit << " offset " << dx << " " << dy << " " << dz;
                    for (int k = 0; k < sites.count(); ++k) {
                        const Point site = sites.site(k);
                        ASSERT_EQ((Coords{site.x, site.y, site.z}), expected[static_cast<std::size_t>(k)]);
                    }
                    compared += sites.count();
                }
    // Many offsets leave no site, such as 15 apart under a limit of 1, so the total guards against
    // a sweep of empty lists.
    EXPECT_GT(compared, 100000);
}
