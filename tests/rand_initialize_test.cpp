/*
 * Checks how a chain of beads is placed at random on a cubic lattice, and how the site for the
 * next bead is searched. Where exact draws matter, a test copies the seeded generator, makes the
 * expected draws on the copy and then compares both coordinates and final generator state, so an
 * extra, missing or reordered draw fails even when the sites agree. Other tests run whole
 * placements, retrying until one succeeds, and check spacing, bounds and repeatability. A failed
 * placement must print one fixed message and leave an empty chain, which is what makes a plain
 * retry loop enough.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "chromlat/model/simulation.h"
#include "support/capture.h"
#include "support/test_simulation.h"

namespace {

// Compared byte for byte with the output, so its spelling and line feed are part of the
// expectation. Its length also serves to check that output holds a whole number of messages.
const std::string retry_message =
    "The size of candidate nodes are 0! initialization failed! There are no enough space. Erase everything "
    "and "
    "restar\n";

Simulation make_simulation(int lattice_size, int bead_count) {
    return make_test_simulation({.bead_count = bead_count, .lattice_size = lattice_size});
}

using Site = std::array<int, 3>;

// Squares keep the spacing rules in whole numbers: 10 stands for sqrt 10 and 8 for 2 sqrt 2, with
// no rounding at the limits.
int squared_distance(const Site& a, const Site& b) {
    return (a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]);
}

// Here k counts from 0, as the coordinate vectors do, while get_x_value and its siblings are asked
// for the first bead with 1. The casts lose nothing as long as coordinates are whole.
Site bead_site(const Double_list& list, std::size_t k) {
    return Site{static_cast<int>(list.xs[k]), static_cast<int>(list.ys[k]), static_cast<int>(list.zs[k])};
}

// What find_neighbours_init should return, replayed on a copy of the generator: the box
// x_low..x_high, y_low..y_high, z_low..z_high in x, y, z order; at most size - 1 draws;
// accepted when no bead is nearer than 2 or exactly 2 sqrt 2 away and the last is within sqrt 10.
struct Replay {
    bool found;
    Site site;
};

// The generator is taken by reference: the caller's copy must end advanced by the same number of
// draws as the real search. The beads must not be empty, since the last one is read.
Replay replay_placement(std::mt19937& generator, const std::vector<Site>& beads,
                        const std::array<int, 6>& box) {
    std::vector<Site> sites;
    // The nesting fixes which site a drawn index means: z runs fastest, so in a box 0..4 on every
    // axis index 7 is (0, 1, 2). Another order would pick other sites from the same draws.
    for (int x = box[0]; x <= box[1]; ++x)
        for (int y = box[2]; y <= box[3]; ++y)
            for (int z = box[4]; z <= box[5]; ++z) sites.push_back(Site{x, y, z});
    // Counting from 1 gives 124 draws for 125 sites and none for a single site. Sites are drawn
    // with repetition, so the search can fail although a legal site exists.
    for (std::size_t attempt = 1; attempt < sites.size(); ++attempt) {
        const Site candidate = sites[generator() % sites.size()];
        bool legal = squared_distance(candidate, beads.back()) <= 10;
        for (const Site& bead : beads) {
            const int squared = squared_distance(candidate, bead);
            if (squared < 4 || squared == 8) legal = false;
        }
        if (legal) return Replay{true, candidate};
    }
    return Replay{false, Site{}};
}

Double_list list_of(const std::vector<Site>& beads) {
    Double_list list;
    for (const Site& bead : beads) list.append_node(bead[0], bead[1], bead[2]);
    return list;
}

}  // namespace

TEST(Rand_initialize, NoBeadsSucceedsWithoutDrawing) {
    Simulation simulation = make_simulation(10, 0);
    simulation.seed_generator(3);
    const std::mt19937 before = simulation.generator;
    EXPECT_TRUE(simulation.rand_initialize(std::cout));
    EXPECT_EQ(simulation.chain.count, 0);
    EXPECT_EQ(simulation.chain.head, nullptr);
    EXPECT_EQ(simulation.generator, before);
}

TEST(Rand_initialize, OneBeadTakesThreeDrawsInOrder) {
    for (std::uint32_t seed = 0; seed < 50; ++seed) {
        Simulation simulation = make_simulation(7, 1);
        simulation.seed_generator(seed);
        std::mt19937 expected = simulation.generator;
        // The declarators are evaluated from left to right, so x takes the first draw, y the
        // second and z the third. As arguments of one function call their order would be
        // unspecified.
        const double x = expected() % 7, y = expected() % 7, z = expected() % 7;
        ASSERT_TRUE(simulation.rand_initialize(std::cout));
        ASSERT_EQ(simulation.chain.count, 1);
        EXPECT_EQ(simulation.chain.get_x_value(1), x);
        EXPECT_EQ(simulation.chain.get_y_value(1), y);
        EXPECT_EQ(simulation.chain.get_z_value(1), z);
        EXPECT_EQ(simulation.generator, expected);
    }
}

TEST(Rand_initialize, LatticeOfOneFailsOnEveryAttempt) {
    Simulation simulation = make_simulation(1, 3);
    simulation.seed_generator(9);
    for (int attempt = 0; attempt < 3; ++attempt) {
        // Copied anew for each attempt, because a failed attempt does not rewind the generator:
        // the next one goes on from the state it left.
        std::mt19937 expected = simulation.generator;
        expected.discard(3);  // the first bead only; a box of one site allows no draw
        bool placed = true;
        EXPECT_EQ(capture_stdout([&] { placed = simulation.rand_initialize(std::cout); }), retry_message);
        EXPECT_FALSE(placed);
        EXPECT_EQ(simulation.chain.head, nullptr);
        EXPECT_EQ(simulation.chain.count, 0);
        EXPECT_EQ(simulation.generator, expected);
    }
}

TEST(Rand_initialize, AttemptAfterFailureStartsFromAnEmptyChain) {
    Simulation simulation = make_simulation(1, 4);
    simulation.seed_generator(1);
    capture_stdout([&] { EXPECT_FALSE(simulation.rand_initialize(std::cout)); });
    // The same simulation gets room to succeed. Beads left from the failed attempt would show up
    // as a count or a vector size above 4.
    simulation.lattice_size = 40;
    while (!simulation.rand_initialize(std::cout)) {
    }
    EXPECT_EQ(simulation.chain.count, 4);
    EXPECT_EQ(simulation.chain.xs.size(), 4u);
}

TEST(Rand_initialize, ChainsKeepTheSpacingRulesForEverySeed) {
    const int lattice = 150, beads = 30;
    for (std::uint32_t seed = 0; seed < 200; ++seed) {
        Simulation simulation = make_simulation(lattice, beads);
        simulation.seed_generator(seed);
        std::string messages = capture_stdout([&] {
            while (!simulation.rand_initialize(std::cout)) {
            }
        });
        ASSERT_EQ(simulation.chain.count, beads) << "seed " << seed;
        // Only the length is checked: no failure gives 0, and three failures give three times the
        // message length.
        EXPECT_EQ(messages.size() % retry_message.size(), 0u);
        const Double_list& chain = simulation.chain;
        for (int k = 0; k < beads; ++k) {
            for (double coordinate : {chain.xs[k], chain.ys[k], chain.zs[k]}) {
                EXPECT_EQ(coordinate, std::floor(coordinate));
                EXPECT_GE(coordinate, 0);
                EXPECT_LT(coordinate, lattice);
            }
            if (k > 0) {
                const int bond = squared_distance(bead_site(chain, k - 1), bead_site(chain, k));
                // Legal squared bonds run from 4 to 10 without 8, and 7 is missing because it is
                // not a sum of three squares.
                EXPECT_TRUE(bond == 4 || bond == 5 || bond == 6 || bond == 9 || bond == 10) << bond;
            }
            for (int j = 0; j < k; ++j) {
                const int squared = squared_distance(bead_site(chain, j), bead_site(chain, k));
                EXPECT_GE(squared, 4);
                EXPECT_NE(squared, 8);
            }
        }
    }
}

// The retries are part of what is replayed: both simulations must fail equally often before they
// reach the same chain.
TEST(Rand_initialize, SeedReplaysTheSameChain) {
    Simulation first = make_simulation(100, 20), second = make_simulation(100, 20);
    first.seed_generator(77);
    second.seed_generator(77);
    capture_stdout([&] {
        while (!first.rand_initialize(std::cout)) {
        }
        while (!second.rand_initialize(std::cout)) {
        }
    });
    EXPECT_EQ(first.chain.xs, second.chain.xs);
    EXPECT_EQ(first.chain.ys, second.chain.ys);
    EXPECT_EQ(first.chain.zs, second.chain.zs);
}

// Boxes with their ranges worked out by hand: truncation of c - sqrt(10) - 1 and
// c + sqrt(10) + 1, clipped to the lattice.
struct Box_case {
    const char* name;
    int lattice_size;
    std::vector<Site> beads;
    std::array<int, 6> box;
};

// The last bead centres the box: for 10 the ends are 5.84 and 14.16, cut to 5 and 14, which makes
// 10 sites an axis and 1000 in all. In the lattice of 2 the farthest site has squared distance 3,
// below 4, so all 7 draws are rejected and the result must be empty.
TEST(Find_neighbours_init, DrawsFromTheBoxInItsOrder) {
    const std::vector<Box_case> cases = {
        {"corner, 125 sites", 100, {{0, 0, 0}}, {0, 4, 0, 4, 0, 4}},
        {"interior, 1000 sites", 100, {{10, 10, 10}}, {5, 14, 5, 14, 5, 14}},
        {"upper wall", 20, {{19, 19, 19}}, {14, 19, 14, 19, 14, 19}},
        {"mixed walls", 20, {{0, 10, 19}}, {0, 4, 5, 14, 14, 19}},
        {"earlier beads reject", 50, {{10, 10, 10}, {12, 10, 10}}, {7, 16, 5, 14, 5, 14}},
        {"too small to place", 2, {{0, 0, 0}}, {0, 1, 0, 1, 0, 1}},
    };
    for (const Box_case& box_case : cases) {
        for (std::uint32_t seed = 0; seed < 40; ++seed) {
            Simulation simulation = make_simulation(box_case.lattice_size, 5);
            simulation.seed_generator(seed);
            std::mt19937 expected_generator = simulation.generator;
            const Replay expected = replay_placement(expected_generator, box_case.beads, box_case.box);
            const CandidateList found = simulation.find_neighbours_init(list_of(box_case.beads));
            ASSERT_EQ(found.size(), expected.found ? 1u : 0u) << box_case.name << ", seed " << seed;
            if (expected.found) {
                EXPECT_EQ(found[0].x, expected.site[0]) << box_case.name;
                EXPECT_EQ(found[0].y, expected.site[1]) << box_case.name;
                EXPECT_EQ(found[0].z, expected.site[2]) << box_case.name;
            }
            EXPECT_EQ(simulation.generator, expected_generator) << box_case.name << ", seed " << seed;
        }
    }
}

// Run in a child because the call ends its process with status 1, which would otherwise stop the
// whole test program.
TEST(Find_neighbours_init, EmptyListEndsTheProcess) {
    Simulation simulation = make_simulation(10, 2);
    child_outcome outcome = run_in_child([&] { simulation.find_neighbours_init(Double_list()); });
    EXPECT_TRUE(outcome.exited);
    EXPECT_EQ(outcome.exit_status, 1);
    EXPECT_EQ(outcome.out, "The doubly linked list is empty, cannot find legal positions for next node!");
}
