#include "chromlat/engine/refinement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "chromlat/engine/parallel_refinement.h"
#include "chromlat/input/read_correlation2.h"
#include "chromlat/model/simulation.h"
#include "chromlat/scoring/rank_correlation.h"
#include "support/capture.h"
#include "support/lattice_walk.h"

namespace {

using Coords = std::array<double, 3>;

// The 2 x 2 matrix of ones only fills the coarse stage's place. Beads are appended in the order
// given, so bead k is fine[k] and belongs to row k of targets, which needs as many rows as there
// are beads. The targets are moved in; a caller that goes on using its matrix passes a copy.
Simulation fine_simulation(const std::vector<Coords>& fine, DistanceMatrix targets) {
    Simulation simulation(10, 2, 2.0, std::sqrt(10.0), DistanceMatrix(2, std::vector<double>(2, 1.0)), 1.0, 0,
                          0, 0, 0, 0, 0, 0, 0, 0, 8.0, static_cast<int>(fine.size()), std::move(targets),
                          0.18);
    for (const Coords& p : fine) simulation.fine_chain.append_node(p[0], p[1], p[2]);
    return simulation;
}

double distance(const Double_list& chain, std::size_t i, std::size_t j) {
    return std::sqrt(
        squared_distance(chain.xs[i] - chain.xs[j], chain.ys[i] - chain.ys[j], chain.zs[i] - chain.zs[j]));
}

// The band is the same by ratio on both sides: with factor 1.5 a target of 2 accepts distances
// from 1.33 to 3. The chain needs at least two beads, since the count is divided by the number of
// bonds.
double bonds_within(const Double_list& chain, const DistanceMatrix& targets, double factor) {
    int within = 0;
    for (std::size_t i = 0; i + 1 < chain.xs.size(); ++i) {
        const double d = distance(chain, i, i + 1), t = targets[i][i + 1];
        within += d <= factor * t && d >= t / factor;
    }
    return static_cast<double>(within) / static_cast<double>(chain.xs.size() - 1);
}

}  // namespace

// Beads at (0,0,0), (3,0,0), (3,4,0); targets 2 for the bonds, 10 for the ends, and a pair
// without restraint. A bond term weighs 3, the others 1.
TEST(Refinement, WindowedCostOfAHandComputedChain) {
    DistanceMatrix targets{{0, 2, 10}, {2, 0, 2}, {10, 2, 0}};
    Simulation simulation = fine_simulation({{0, 0, 0}, {3, 0, 0}, {3, 4, 0}}, targets);
    const Target_block& block = *simulation.fine_target_block;
    struct Case {
        std::size_t bead;
        int window;
        Point site;
        double cost;
    };
    const Case cases[] = {
        {0, 1, {0, 0, 0}, 3 * 0.25},            // bond of 3 against 2
        {0, 2, {0, 0, 0}, 3 * 0.25 + 0.25},     // and the end pair: 5 against 10
        {1, 1, {3, 0, 0}, 3 * 0.25 + 3 * 1.0},  // bonds of 3 and 4 against 2
        {1, 1, {2, 0, 0}, 0.0 + 3 * (std::pow((std::sqrt(17.0) - 2) / 2, 2))},
        {2, 0, {3, 4, 0}, 0.0},  // an empty window
    };
    for (const Case& c : cases) {
        Refinement_settings settings;
        settings.window = c.window;
        EXPECT_DOUBLE_EQ(windowed_cost(simulation.fine_chain, block, c.bead, settings, c.site), c.cost)
            << "bead " << c.bead << " window " << c.window;
    }
    targets[0][2] = targets[2][0] = 0.0;  // no restraint: left out
    Simulation unrestrained = fine_simulation({{0, 0, 0}, {3, 0, 0}, {3, 4, 0}}, targets);
    Refinement_settings wide;
    wide.window = 2;
    EXPECT_DOUBLE_EQ(
        windowed_cost(unrestrained.fine_chain, *unrestrained.fine_target_block, 0, wide, {0, 0, 0}), 0.75);
}

// Every pair of the chain cost is one term of two beads' costs.
TEST(Refinement, ChainCostIsHalfTheSumOfTheBeadCosts) {
    const lattice_walk walk = lattice_walk::make(60, 3);
    DistanceMatrix targets = walk.distances();
    std::vector<Coords> shaken;
    std::mt19937 generator(5);
    for (std::size_t k = 0; k < walk.xs.size(); ++k)
        shaken.push_back(
            {walk.xs[k] + generator() % 3 + 99.0, walk.ys[k] + generator() % 3 + 99.0, walk.zs[k] + 99.0});
    Simulation simulation = fine_simulation(shaken, std::move(targets));
    const Double_list& chain = simulation.fine_chain;
    for (int window : {1, 4, 10, 100}) {
        Refinement_settings settings;
        settings.window = window;
        double sum = 0.0;
        for (std::size_t k = 0; k < chain.xs.size(); ++k)
            sum += windowed_cost(chain, *simulation.fine_target_block, k, settings,
                                 Point{chain.xs[k], chain.ys[k], chain.zs[k]});
        EXPECT_NEAR(windowed_chain_cost(chain, *simulation.fine_target_block, settings), sum / 2, 1e-9 * sum);
    }
}

// A known walk shaken by up to a unit on every axis is fitted back, for every seed: the same beads, the
// schedule's number of levels and moves, a lower cost, nearly every bond within 1.5x of its
// target, and with a radius no two beads on one site.
TEST(Refinement, FitsAShakenWalkBackForEverySeed) {
    const lattice_walk walk = lattice_walk::make(150, 7);
    const DistanceMatrix targets = walk.distances();
    for (double radius : {0.0, 1.0})
        for (std::uint32_t seed : {1u, 2u, 3u}) {
            // The same seed drives the shaking and, through seed_generator, the refinement, so a
            // failing seed can be run again alone.
            std::mt19937 generator(seed);
            std::vector<Coords> shaken;
            for (std::size_t k = 0; k < walk.xs.size(); ++k)
                shaken.push_back({walk.xs[k] + generator() % 3 + 99.0, walk.ys[k] + generator() % 3 + 99.0,
                                  walk.zs[k] + generator() % 3 + 99.0});
            Simulation simulation = fine_simulation(shaken, targets);
            simulation.exclude_volume(radius);
            simulation.seed_generator(seed);
            Refinement_settings settings;
            settings.sweeps_per_level = 10;
            std::ostringstream out;
            const Refinement_outcome outcome = refine_fine_chain(simulation, settings, out);
            EXPECT_EQ(outcome.levels, 31);  // 1, 0.8, ... down to 0.8^30 = 0.0012
            // 31 levels of 10 sweeps over 150 beads make 46500 moves. Moves that are turned down
            // must count as well, or the total would hang on chance.
            EXPECT_EQ(outcome.moves, 31LL * 10 * 150);
            EXPECT_LT(outcome.end_cost, outcome.start_cost / 4);
            ASSERT_EQ(simulation.fine_chain.xs.size(), 150u);
            // Of 149 bonds at least 142 must lie in the band, since 141 would be only 0.946.
            EXPECT_GE(bonds_within(simulation.fine_chain, targets, 1.5), 0.95) << "seed " << seed;
            if (radius > 0) {
                // Goes through the pairs of the whole chain, not just those within the window,
                // because beads far apart along the chain can meet in space.
                for (std::size_t i = 0; i < 150; ++i)
                    for (std::size_t j = i + 1; j < 150; ++j)
                        ASSERT_GE(distance(simulation.fine_chain, i, j), 1.0);
            }
        }
}

namespace {

std::vector<Coords> shaken_walk(const lattice_walk& walk, std::uint32_t seed) {
    std::mt19937 generator(seed);
    std::vector<Coords> shaken;
    for (std::size_t k = 0; k < walk.xs.size(); ++k)
        shaken.push_back({walk.xs[k] + generator() % 3 + 99.0, walk.ys[k] + generator() % 3 + 99.0,
                          walk.zs[k] + generator() % 3 + 99.0});
    return shaken;
}

struct Segment_run {
    Refinement_outcome outcome;
    std::vector<double> xs, ys, zs;
    double bond_limit;
};

Segment_run refine_in_segments(const std::vector<Coords>& start, const DistanceMatrix& targets, double radius,
                               std::uint32_t seed, int threads) {
    Simulation simulation = fine_simulation(start, targets);
    simulation.exclude_volume(radius);
    simulation.seed_generator(seed);
    Refinement_settings settings;
    settings.sweeps_per_level = 4;
    settings.segment_threads = threads;
    std::ostringstream out;
    const Refinement_outcome outcome = refine_fine_chain(simulation, settings, out);
    const Double_list& chain = simulation.fine_chain;
    return Segment_run{outcome, chain.xs, chain.ys, chain.zs, simulation.move_bond_limit};
}

}  // namespace

// The cooling in segments gives the same chain, bit for bit, on 1, 2, 3 and 8 threads, for every
// seed; and for every seed the schedule's levels and moves, a cost as low as the one-bead cooling
// of the whole chain reaches, every bond within the move limit unless neither of its beads moved,
// nearly every bond near its target, and with a radius no bead moved onto a held site.
TEST(Refinement, SegmentsGiveOneChainOnAnyThreadsForEverySeed) {
    const lattice_walk walk = lattice_walk::make(1200, 11);
    const DistanceMatrix targets = walk.distances();
    for (double radius : {0.0, 1.0})
        for (std::uint32_t seed = 1; seed <= 6; ++seed) {
            const std::vector<Coords> start = shaken_walk(walk, seed);
            const Segment_run one = refine_in_segments(start, targets, radius, seed, 1);
            for (int threads : {2, 3, 8}) {
                const Segment_run many = refine_in_segments(start, targets, radius, seed, threads);
                EXPECT_EQ(many.outcome.accepted, one.outcome.accepted)
                    << threads << " threads, seed " << seed;
                EXPECT_TRUE(many.xs == one.xs && many.ys == one.ys && many.zs == one.zs)
                    << threads << " threads, seed " << seed << ", radius " << radius;
            }
            EXPECT_EQ(one.outcome.levels, 31);
            EXPECT_EQ(one.outcome.moves, 31LL * 4 * 1200);
            const Segment_run random_beads = refine_in_segments(start, targets, radius, seed, 0);
            EXPECT_LT(one.outcome.end_cost, one.outcome.start_cost / 2.5) << "seed " << seed;
            EXPECT_LT(one.outcome.end_cost, 1.05 * random_beads.outcome.end_cost) << "seed " << seed;
            Double_list chain;
            for (std::size_t k = 0; k < one.xs.size(); ++k)
                chain.append_node(one.xs[k], one.ys[k], one.zs[k]);
            for (std::size_t k = 0; k + 1 < start.size(); ++k) {
                const Coords& a = start[k];
                const Coords& b = start[k + 1];
                const double started = std::sqrt(squared_distance(a[0] - b[0], a[1] - b[1], a[2] - b[2]));
                EXPECT_LE(distance(chain, k, k + 1), std::max(one.bond_limit, started) + 1e-12)
                    << "bond " << k << ", seed " << seed;
            }
            EXPECT_GE(bonds_within(chain, targets, 1.5), 0.88) << "seed " << seed;
            if (radius > 0) {
                // The shaken start may put two beads on one site; no move takes a bead to a held one.
                const std::set<Coords> started(start.begin(), start.end());
                std::set<Coords> sites;
                for (std::size_t k = 0; k < one.xs.size(); ++k)
                    sites.insert({one.xs[k], one.ys[k], one.zs[k]});
                EXPECT_GE(sites.size(), started.size()) << "seed " << seed;
            }
        }
}

// The streams and the segments' keys: fixed numbers for a key, keys apart for every level, round
// and segment, and segments of four windows.
TEST(Refinement, SegmentStreamsAreFixedByTheirKey) {
    Segment_stream a(7), b(7), c(8);
    for (int k = 0; k < 100; ++k) {
        const std::uint64_t drawn = a.next();
        EXPECT_EQ(drawn, b.next());
        EXPECT_NE(drawn, c.next());
    }
    std::set<std::uint64_t> keys;
    for (std::size_t level = 0; level < 8; ++level)
        for (std::size_t round = 0; round < 8; ++round)
            for (std::size_t segment = 0; segment < 8; ++segment)
                keys.insert(segment_key(42, level, round, segment));
    EXPECT_EQ(keys.size(), 512u);
    for (int k = 0; k < 1000; ++k) {
        EXPECT_LT(a.below(3), 3u);
        const double u = a.unit();
        EXPECT_TRUE(u >= 0.0 && u < 1.0);
    }
    EXPECT_EQ(segment_beads(10), 44u);
}

// Through the program on the bundled two-stage example: the refinement's lines stand
// between the fine-tuning's own, and the local fit is far better than the fine-tuning's.
TEST(Refinement, TwoStageRunPrintsItsLinesAndFitsThePairsNearby) {
    const temp_dir scratch;
    const std::vector<std::string> inputs{"-res",  "0.05",
                                          "-i2",   source_path("examples/two_stage_coarse_matrix.txt"),
                                          "-i",    source_path("examples/two_stage_fine_matrix.txt"),
                                          "-seed", "7"};
    // Read with the same reader as the program's input, so the fit is measured against the very
    // targets the run was given.
    const DistanceMatrix targets = read_correlation2(source_path("examples/two_stage_fine_matrix.txt"));
    struct Case {
        std::vector<std::string> options;
        std::string started;
        std::string done_prefix;
        double least_local_spearman;  // the fine-tuning alone gets 0.48 here
    };
    // The move counts follow from the options and the 80 beads: 31 x 20 x 80 = 49600 and 28 x 5 x
    // 80 = 11200. Starting at 0.5, the 28th level is 0.5 x 0.8^27 = 0.0012 and the next would fall
    // below 0.001. The shorter, cooler run is held to a lower correlation.
    const Case cases[] = {
        {{"-refine", "1"},
         "Fine-tuning started.\nRefinement started: window 10 beads, 20 moves per bead per level, "
         "temperature 1 to "
         "0.001.\n",
         "Refinement is done: 31 levels, 49600 moves, ",
         0.85},
        {{"-refine", "1", "-rwindow", "4", "-rsweeps", "5", "-rt", "0.5"},
         "Fine-tuning started.\nRefinement started: window 4 beads, 5 moves per bead per level, temperature "
         "0.5 to "
         "0.001.\n",
         "Refinement is done: 28 levels, 11200 moves, ",
         0.7},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = inputs;
        args.insert(args.end(), {"-o", scratch.file("out.txt")});
        args.insert(args.end(), c.options.begin(), c.options.end());
        child_outcome run = run_chromlat_binary(args, scratch.path);
        ASSERT_EQ(run.exit_status, 0) << run.out;
        const std::size_t started = run.out.find(c.started);
        ASSERT_NE(started, std::string::npos) << run.out;
        // What follows the start line must open with done_prefix; the rest of that line holds
        // values that are not fixed here, and after its line feed nothing but the closing line may
        // come.
        const std::string rest = run.out.substr(started + c.started.size());
        EXPECT_EQ(rest.rfind(c.done_prefix, 0), 0u) << rest;
        EXPECT_EQ(rest.substr(rest.find('\n') + 1),
                  "Fine-tuning is done. High-resolution structure has been successfully generated.\n");

        std::istringstream file(read_file(scratch.file("out.txt")));
        Double_list chain;
        // The index is read to get past it and then dropped; beads are taken in the order of the
        // lines.
        double index, x, y, z;
        while (file >> index >> x >> y >> z) chain.append_node(x, y, z);
        ASSERT_EQ(chain.xs.size(), targets.size());
        std::vector<Distance_pair> nearby;
        // Pairs up to 10 apart are measured in both cases, also in the one refined with a window
        // of 4, so the two thresholds speak of the same set of pairs.
        for (std::size_t i = 0; i < targets.size(); ++i)
            for (std::size_t j = i + 1; j < targets.size() && j <= i + 10; ++j)
                nearby.push_back({distance(chain, i, j), targets[i][j]});
        EXPECT_GE(spearman_of(nearby), c.least_local_spearman);
    }
}
