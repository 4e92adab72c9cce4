/*
 * Checks single annealing steps by comparing them with a slower replay. The replay works on a copy
 * of the simulation, generator included, and reaches its result through the public site, cost and
 * chain operations; the real step then runs on the original, and both must agree in coordinates,
 * cost bits and generator state. Since the generators are compared too, a step that decides
 * rightly but draws one number too many still fails. Small hand-made pairs then pin the edges of
 * the acceptance rule, and child processes show how a target matrix that is too small ends the
 * run.
 */
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "chromlat/engine/cost.h"
#include "chromlat/model/simulation.h"
#include "support/capture.h"
#include "support/test_simulation.h"

namespace {

using Coords = std::array<double, 3>;

// The bead counts are derived from the coordinate lists, so chain and count cannot disagree.
// Without fine beads the fine count is 0 and the fine matrix is empty. The generator is not seeded
// here; tests that rely on particular draws do that themselves.
Simulation make_simulation(const std::vector<Coords>& coarse, DistanceMatrix targets, double temperature,
                           const std::vector<Coords>& fine = {}, DistanceMatrix fine_targets = {}) {
    Simulation simulation = make_test_simulation({.bead_count = static_cast<int>(coarse.size()),
                                                  .targets = std::move(targets),
                                                  .temperature = temperature,
                                                  .fine_bead_count = static_cast<int>(fine.size()),
                                                  .fine_targets = std::move(fine_targets)});
    // The order of the list is the order along the chain: the first entry becomes bead 1.
    for (const Coords& p : coarse) simulation.chain.append_node(p[0], p[1], p[2]);
    for (const Coords& p : fine) simulation.fine_chain.append_node(p[0], p[1], p[2]);
    return simulation;
}

DistanceMatrix filled(std::size_t size, double value) {
    DistanceMatrix matrix(size, std::vector<double>(size, value));
    for (std::size_t i = 0; i < size; ++i) matrix[i][i] = 0.0;
    return matrix;
}

// A random chain on the lattice with targets of a scale a little off its own distances.
Simulation random_simulation(std::uint32_t seed, int beads, double temperature) {
    // One seed fixes the walk, the targets and, further down, the simulation's own generator. The
    // standard leaves the distributions' algorithm open, so the chains can differ between standard
    // libraries and no test may count on particular coordinates.
    std::mt19937 generator(seed);
    std::uniform_int_distribution<int> step(-1, 1);
    std::uniform_real_distribution<double> target(1.0, 12.0);
    std::vector<Coords> chain{{10, 10, 10}};
    for (int k = 1; k < beads; ++k) {
        Coords next = chain.back();
        // x moves by -2, 0 or 2 and the other axes by -1, 0 or 1, so coordinates stay whole
        // numbers. A step of (0, 0, 0) is possible and puts two beads on one site.
        next[0] += 2 * step(generator);
        next[1] += step(generator);
        next[2] += step(generator);
        chain.push_back(next);
    }
    DistanceMatrix targets = filled(beads, 0.0);
    // Entries (i, j) and (j, i) are drawn separately, so the matrix is not symmetric and a cost
    // that reads the wrong one of the two gives another number.
    for (int i = 0; i < beads; ++i)
        for (int j = 0; j < beads; ++j)
            if (i != j) targets[i][j] = target(generator);
    Simulation simulation = make_simulation(chain, targets, temperature);
    simulation.seed_generator(seed);
    return simulation;
}

// Comparing bits is stricter than == for zeros, as 0.0 and -0.0 differ, and looser for NaN, as a
// NaN equals one with the same bits.
bool same_bits(double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

// One step done the long way on a copy, through the public operations: draw the bead, list
// its sites, draw one, cost before and after the move, Metropolis with the third draw.
struct Replayed_step {
    // Starts as a copy of the state before the step and ends as the state the real step must
    // reach.
    Simulation after;
    bool kept;
    double delta;
    // Tells where the step ended: 1 when the bead had no site, 2 when the cost did not rise, 3
    // when chance decided.
    int draws;
};

Replayed_step replay_step(const Simulation& before, int cost_mode, int stage) {
    Replayed_step step{before, false, 0.0, 0};
    Simulation& s = step.after;
    const bool fine = stage == 2;
    Double_list& list = fine ? s.fine_chain : s.chain;
    const int length = fine ? s.fine_bead_count : s.bead_count;
    // The remainder runs from 0 to count - 1 and beads count from 1: with 12 beads a draw of 25
    // leaves 1 and picks bead 2.
    const int bead = static_cast<int>(s.generator() % static_cast<std::uint32_t>(list.count)) + 1;
    step.draws = 1;
    const CandidateList sites = s.around_pos(fine ? 2 : 1, bead, length, s.move_bond_limit);
    // Leaving here keeps the old current_cost, since no cost has been worked out, and avoids a
    // remainder by zero in the next draw.
    if (sites.empty()) return step;
    const node site = sites[s.generator() % sites.size()];
    step.draws = 2;
    // Reads the chain through references, so the same call gives the old cost before the move and
    // the new one after it. Cost mode 1 counts on the coarse chain alone; the fine chain uses the
    // one-bead cost in either mode.
    auto cost = [&] {
        if (!fine && cost_mode == 1) return calculate_cost2(s);
        return calculate_cost1(s, bead, fine ? 2 : 1, fine ? *s.fine_target_block : *s.target_block, length);
    };
    const double old_cost = cost();
    const Coords old_site{list.get_x_value(bead), list.get_y_value(bead), list.get_z_value(bead)};
    list.set_value(bead, site.x, site.y, site.z);
    const double new_cost = cost();
    step.delta = new_cost - old_cost;
    // A NaN change is not <= 0, so it goes on to the third draw, where exp gives NaN and the
    // comparison fails again.
    step.kept = step.delta <= 0.0;
    if (!step.kept) {
        const std::uint32_t m = s.generator() % 1000000u;
        step.draws = 3;
        // The division is done in float and widened afterwards. m is below 2^24 and so exact as a
        // float, but the quotient is rounded; dividing in double would give a slightly different u
        // and could turn a close decision.
        const double u = static_cast<float>(m) / 1000000.0f;
        // The comparison is strict, so a probability of 0 loses even against u = 0.
        step.kept = std::exp(-step.delta / s.temperature) > u;
    }
    // Putting the saved coordinates back restores the exact bits, which undoing a shift by
    // arithmetic might not do off the lattice.
    if (!step.kept) list.set_value(bead, old_site[0], old_site[1], old_site[2]);
    // An undone move still sets the cost, to that of the bead just tried, so current_cost can
    // change while the chain does not.
    s.current_cost = step.kept ? new_cost : old_cost;
    return step;
}

void expect_same_state(const Simulation& actual, const Simulation& expected) {
    EXPECT_EQ(actual.chain.xs, expected.chain.xs);
    EXPECT_EQ(actual.chain.ys, expected.chain.ys);
    EXPECT_EQ(actual.chain.zs, expected.chain.zs);
    EXPECT_EQ(actual.fine_chain.xs, expected.fine_chain.xs);
    EXPECT_EQ(actual.fine_chain.ys, expected.fine_chain.ys);
    EXPECT_EQ(actual.fine_chain.zs, expected.fine_chain.zs);
    EXPECT_TRUE(same_bits(actual.current_cost, expected.current_cost));
    // Compares the whole generator state, which shows a missing or extra draw even when the chains
    // agree.
    EXPECT_EQ(actual.generator, expected.generator);
}

// Runs steps, checking each against its replay; returns how many were kept.
int run_checked_steps(Simulation& simulation, int steps, int cost_mode, int stage) {
    int kept = 0;
    for (int n = 0; n < steps; ++n) {
        // The replay has to come first, because the real step changes the simulation it copies.
        const Replayed_step expected = replay_step(simulation, cost_mode, stage);
        const bool result = simulation.simulate_once(cost_mode, stage);
        EXPECT_EQ(result, expected.kept) << "step " << n;
        expect_same_state(simulation, expected.after);
        // After one difference the later steps start from a doubtful state, so the first failing
        // step is the one worth reporting.
        if (::testing::Test::HasFailure()) return kept;
        kept += result;
    }
    return kept;
}

// Every move of either bead changes their distance of 2, so every move raises the cost.
Simulation rising_pair(double temperature) {
    // The target equals the starting distance, so the pair starts at cost 0 and an undone step
    // leaves 0 behind.
    return make_simulation({{5, 5, 5}, {5, 5, 7}}, {{0, 2}, {2, 0}}, temperature);
}

// Advances the generator to where the next step's third draw gives m = 0.
void make_third_draw_zero(Simulation& simulation) {
    // Looks ahead on a copy, past the bead and site draws. If the draws leave 7, 3, 9, 0, the copy
    // skips 7 and 3, passes over 9 and stops at 0 with one skipped; discarding one makes 3, 9, 0
    // the next step's draws. This holds only for a step that makes all three draws.
    std::mt19937 probe = simulation.generator;
    probe.discard(2);
    unsigned long long skipped = 0;
    while (probe() % 1000000u != 0) ++skipped;
    simulation.generator.discard(skipped);
}

}  // namespace

TEST(Simulate_once, FollowsTheDrawOrderStepByStep) {
    for (std::uint32_t seed = 1; seed <= 6; ++seed) {
        for (double temperature : {1e-6, 1e-4, 1e-2}) {
            Simulation simulation = random_simulation(seed, 12, temperature);
            const int kept = run_checked_steps(simulation, 400, 0, 0);
            if (HasFailure()) return;
            // Without a kept move the test would have compared nothing but refusals.
            EXPECT_GT(kept, 0);
        }
    }
}

// The two chains differ in length, 2 and 5, and in targets, 1 and 2, so mixing up a count or a
// matrix changes the result.
TEST(Simulate_once, FineChainStepsFollowTheirOwnChainAndMatrix) {
    // Off-lattice fine beads; the coarse chain must not move.
    Simulation simulation = make_simulation(
        {{0, 0, 0}, {2, 0, 0}}, filled(2, 1.0), 1e-4,
        {{3.5, 0.5, 5.0}, {4.5, 1.5, 5.25}, {5.5, 2.5, 6.0}, {6.0, 3.5, 6.5}, {7.25, 3.0, 7.5}},
        filled(5, 2.0));
    simulation.seed_generator(4);
    const std::vector<double> coarse_xs = simulation.chain.xs;
    run_checked_steps(simulation, 300, 0, 2);
    EXPECT_EQ(simulation.chain.xs, coarse_xs);
}

TEST(Simulate_once, CostModeHasNoEffectOnTheFineChain) {
    Simulation first = make_simulation({{0, 0, 0}, {2, 0, 0}}, filled(2, 1.0), 1e-4,
                                       {{3, 3, 3}, {4, 3, 3}, {5, 4, 3}, {6, 4, 4}}, filled(4, 1.5));
    first.seed_generator(8);
    // Copied after seeding, so both simulations make the same draws.
    Simulation second = first;
    for (int n = 0; n < 200; ++n) EXPECT_EQ(first.simulate_once(1, 2), second.simulate_once(0, 2));
    expect_same_state(first, second);
}

TEST(Simulate_once, AllPairsCostIsLeftAfterEveryStep) {
    Simulation simulation = random_simulation(3, 10, 1e-3);
    for (int n = 0; n < 300; ++n) {
        const Replayed_step expected = replay_step(simulation, 1, 0);
        simulation.simulate_once(1, 0);
        expect_same_state(simulation, expected.after);
        // A step that ends after one draw leaves the earlier cost, which before the first costed
        // step need not be the all-pairs cost.
        if (expected.draws > 1) {
            EXPECT_TRUE(same_bits(simulation.current_cost, calculate_cost2(simulation)));
        }
    }
}

TEST(Simulate_once, NoLegalSiteChangesNothing) {
    // Beads 20 apart with limit 8, and bead 2 outside the box 0 <= c < 10.
    Simulation simulation = make_simulation({{0, 0, 0}, {20, 0, 0}}, {{0, 20}, {20, 0}}, 1.0);
    simulation.seed_generator(5);
    // A made-up cost that must survive, showing that a step without a site does not write one.
    simulation.current_cost = 42.0;
    for (int n = 0; n < 20; ++n) {
        std::mt19937 expected = simulation.generator;
        expected.discard(1);
        EXPECT_FALSE(simulation.simulate_once(0, 0));
        EXPECT_EQ(simulation.chain.xs, (std::vector<double>{0, 20}));
        EXPECT_EQ(simulation.current_cost, 42.0);
        EXPECT_EQ(simulation.generator, expected);
    }
}

TEST(Simulate_once, UnrestrainedTargetsKeepEveryMoveWithoutAThirdDraw) {
    for (double target : {0.0, -3.0}) {
        Simulation simulation = random_simulation(9, 8, 1e-3);
        simulation.target_distances = filled(simulation.bead_count, target);
        for (int n = 0; n < 100; ++n) {
            std::mt19937 expected = simulation.generator;
            // With no restraint the cost is 0 before and after a move, so the change is 0 and just
            // the bead and site are drawn.
            expected.discard(2);
            EXPECT_TRUE(simulation.simulate_once(0, 0));
            EXPECT_EQ(simulation.current_cost, 0.0);
            EXPECT_EQ(simulation.generator, expected);
        }
    }
}

// The lattice distances around 1.5 are 1, 1.414 and 1.732, off by 0.5, 0.086 and 0.232.
TEST(Simulate_once, EqualCostMoveIsKeptWithoutAThirdDraw) {
    // Bead 2 sits at (0, 1, 1) from bead 1. No lattice distance is nearer the target 1.5 than
    // this sqrt 2, so at temperature 0 the pair only makes moves that keep it, like (1, 0, 1).
    Simulation simulation = make_simulation({{5, 5, 5}, {5, 6, 6}}, {{0, 1.5}, {1.5, 0}}, 0.0);
    simulation.seed_generator(12);
    int equal_cost_steps = 0;
    for (int n = 0; n < 400; ++n) {
        const Replayed_step expected = replay_step(simulation, 0, 0);
        EXPECT_EQ(simulation.simulate_once(0, 0), expected.kept);
        expect_same_state(simulation, expected.after);
        // The rule for changes <= 0 has to act before the exponential here: at temperature 0 an
        // unchanged cost would give 0 / 0, which is NaN, and the move would be undone.
        if (expected.draws > 1 && expected.delta == 0.0) {
            ++equal_cost_steps;
            EXPECT_TRUE(expected.kept);
            EXPECT_EQ(expected.draws, 2);
        }
    }
    EXPECT_GT(equal_cost_steps, 0);
}

TEST(Simulate_once, ZeroTemperatureUndoesEveryRise) {
    Simulation simulation = rising_pair(0.0);
    simulation.seed_generator(2);
    for (int n = 0; n < 100; ++n) {
        const Replayed_step expected = replay_step(simulation, 0, 0);
        // Confirms the premise first; as each step is undone, the next starts from the same pair.
        ASSERT_GT(expected.delta, 0.0);
        EXPECT_FALSE(simulation.simulate_once(0, 0));
        EXPECT_EQ(simulation.chain.zs, (std::vector<double>{5, 7}));
        expect_same_state(simulation, expected.after);
    }
}

TEST(Simulate_once, UniformZeroKeepsAnyPositiveProbability) {
    // Rises lie between 1e-6 and 5e-5; at temperature 1e-7, p lies between exp(-500) and
    // exp(-10): below every u but 0, and above 0.
    Simulation warm = rising_pair(1e-7);
    warm.seed_generator(31);
    make_third_draw_zero(warm);
    // Taken before the step moves a bead. Both beads sit at their target distance, so it does not
    // matter which one is asked.
    const double old_cost = calculate_cost1(warm, 1, 1, *warm.target_block, 2);
    EXPECT_TRUE(warm.simulate_once(0, 0));
    EXPECT_GT(warm.current_cost, old_cost);
}

TEST(Simulate_once, UnderflowingProbabilityUndoesEvenAtUniformZero) {
    // delta / temperature overflows to infinity, exp gives 0, and 0 > 0 fails.
    for (double temperature : {1e-300, 0.0}) {
        Simulation cold = rising_pair(temperature);
        cold.seed_generator(31);
        make_third_draw_zero(cold);
        EXPECT_FALSE(cold.simulate_once(0, 0));
        EXPECT_EQ(cold.chain.zs, (std::vector<double>{5, 7}));
        EXPECT_EQ(cold.current_cost, 0.0);
    }
}

TEST(Simulate_once, NaNCostChangeIsUndone) {
    const double infinity = std::numeric_limits<double>::infinity();
    Simulation simulation = make_simulation({{5, 5, 5}, {5, 5, 7}}, {{0, infinity}, {infinity, 0}}, 1.0);
    simulation.seed_generator(6);
    for (int n = 0; n < 20; ++n) {
        std::mt19937 expected = simulation.generator;
        // Three draws, because NaN passes neither test and the step gets as far as the random
        // decision.
        expected.discard(3);
        EXPECT_FALSE(simulation.simulate_once(0, 0));
        EXPECT_TRUE(std::isnan(simulation.current_cost));
        EXPECT_EQ(simulation.chain.zs, (std::vector<double>{5, 7}));
        EXPECT_EQ(simulation.generator, expected);
    }
}

// A matrix smaller than the chain it is handed with ends the run with its shape, from the
// step or the cost called through the library, instead of reading past it or guessing.
TEST(Target_shape, MatrixSmallerThanTheChainEndsTheRun) {
    const std::vector<Coords> three{{10, 10, 10}, {12, 10, 10}, {14, 10, 10}};
    struct Case {
        const char* name;
        // Builds its own simulation, so that everything a case does happens inside the child
        // process.
        std::function<void()> call;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"step, fewer rows and columns",
         [&] {
             Simulation simulation = make_simulation(three, filled(2, 2.0), 1.0);
             for (int k = 0; k < 100; ++k) simulation.simulate_once(0, 0);
         },
         "The target matrix has 2 rows of 2 numbers, too few for a chain of 3 beads\n"},
        {"step, fewer columns",
         [&] {
             Simulation simulation =
                 make_simulation(three, DistanceMatrix(3, std::vector<double>(2, 2.0)), 1.0);
             for (int k = 0; k < 100; ++k) simulation.simulate_once(0, 0);
         },
         "The target matrix has 3 rows of 2 numbers, too few for a chain of 3 beads\n"},
        {"fine step, no matrix",
         [&] {
             Simulation simulation = make_simulation(three, filled(3, 2.0), 1.0, three);
             for (int k = 0; k < 100; ++k) simulation.simulate_once(0, 2);
         },
         "The target matrix has 0 rows of 0 numbers, too few for a chain of 3 beads\n"},
        {"one-bead cost, short row",
         [&] {
             Simulation simulation = make_simulation(three, filled(3, 2.0), 1.0);
             // The rows hold 3, 2 and 3 numbers, and the message reports the shortest. Bead 2 is
             // the one whose own row is short.
             calculate_cost1(simulation, 2, 1, DistanceMatrix{{0, 2, 2}, {2, 0}, {2, 2, 0}}, 3);
         },
         "The target matrix has 3 rows of 2 numbers, too few for a chain of 3 beads\n"},
        {"one-bead cost, missing row",
         [&] {
             Simulation simulation = make_simulation(three, filled(3, 2.0), 1.0);
             // The length passed is 2, which this matrix covers, but bead 3 needs a third row, so
             // the message speaks of 3 beads.
             calculate_cost1(simulation, 3, 1, filled(2, 2.0), 2);
         },
         "The target matrix has 2 rows of 2 numbers, too few for a chain of 3 beads\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The refusal ends the process, so it needs a child; in this process it would end the
        // whole test run.
        child_outcome outcome = run_in_child(c.call);
        EXPECT_TRUE(outcome.exited);
        EXPECT_EQ(outcome.exit_status, 1);
        EXPECT_EQ(outcome.out, c.message);
    }
}
