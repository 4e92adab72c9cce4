/*
 * Holds the simulation's estimated steps to the exact ones: an estimate gives a cost change with
 * an error bound, and a step it cannot settle must fall back to exact costs. Most tests build a
 * simulation, copy it, and run both copies in step from the same generator state, comparing
 * results, generators, costs and chains. Others compare the estimate's interval directly with the
 * exact change, for each kernel the processor supports. Some replay the step's random draws
 * themselves, so the order bead, site, uniform number must match the one in simulate_once. The
 * last suite selects one kernel at a time; that selection outlives a test, so its fixture sets it
 * again afterwards.
 */
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "chromlat/engine/candidate_moves.h"
#include "chromlat/engine/cost_change_estimate.h"
#include "chromlat/engine/cost_kernels.h"
#include "chromlat/engine/metropolis.h"
#include "chromlat/model/simulation.h"

namespace {

using Coordinates = std::array<double, 3>;

// The chain comes back empty. Callers must fill it, either by appending nodes or through
// rand_initialize, before taking a step.
Simulation make_simulation(int beads, DistanceMatrix targets, double temperature) {
    return Simulation(5 * beads, beads, 2.0, std::sqrt(10.0), std::move(targets), temperature, 0, 0, 0, 0, 0,
                      0, 0, 0, 0, 8.0, 0, DistanceMatrix(), 1.0);
}

// The coordinates are appended as given, so a test can use shapes and distances that random
// placement would not produce.
Simulation simulation_of(const std::vector<Coordinates>& chain, DistanceMatrix targets, double temperature) {
    Simulation simulation = make_simulation(static_cast<int>(chain.size()), std::move(targets), temperature);
    for (const Coordinates& p : chain) simulation.chain.append_node(p[0], p[1], p[2]);
    return simulation;
}

// Entries i, j and j, i are drawn separately and generally differ. The diagonal stays 0.
DistanceMatrix random_targets(std::mt19937& generator, int beads, double low, double high) {
    std::uniform_real_distribution<double> target(low, high);
    DistanceMatrix targets(beads, std::vector<double>(beads, 0.0));
    for (int i = 0; i < beads; ++i)
        for (int j = 0; j < beads; ++j)
            if (i != j) targets[i][j] = target(generator);
    return targets;
}

enum class Targets { chain_distances, random_positive };

// Seeding comes before placement, so the same seed repeats the same chain. Placement can fail and
// is tried until it succeeds, with its messages going to a stream that is thrown away.
Simulation placed_chain(std::uint32_t seed, int beads, DistanceMatrix targets, double temperature) {
    Simulation simulation = make_simulation(beads, std::move(targets), temperature);
    simulation.seed_generator(seed);
    std::ostringstream quiet;
    while (!simulation.rand_initialize(quiet)) {
    }
    return simulation;
}

// The distances of a chain the tool places with another seed, scaled: targets of the real
// kind, which a chain can nearly meet.
DistanceMatrix chain_distances(std::uint32_t seed, int beads, double scale) {
    // Binding a reference to a member of the returned temporary keeps the whole simulation alive
    // until the function ends. This works because chain is accessed directly as a member; a getter
    // returning a reference would leave it dangling.
    const Double_list& chain = placed_chain(seed, beads, DistanceMatrix(), 1.0).chain;
    DistanceMatrix distances(beads, std::vector<double>(beads, 0.0));
    for (int i = 0; i < beads; ++i)
        for (int j = 0; j < beads; ++j)
            distances[i][j] =
                scale * std::sqrt(squared_distance(chain.xs[i] - chain.xs[j], chain.ys[i] - chain.ys[j],
                                                   chain.zs[i] - chain.zs[j]));
    return distances;
}

// A chain placed by the tool itself, with targets either the exact distances of another chain
// (the real use) or random positive values (far from any chain).
Simulation placed_simulation(std::uint32_t seed, int beads, Targets kind, double temperature) {
    // Adding 1000 to the seed makes the target chain differ from the one being placed. The scale
    // runs from 0.90 to 1.09 with the seed: seed 5 gives 0.95.
    std::mt19937 generator(seed);
    DistanceMatrix targets = kind == Targets::chain_distances
                                 ? chain_distances(seed + 1000, beads, 0.9 + 0.01 * (seed % 20))
                                 : random_targets(generator, beads, 1.0, 3.0 * beads);
    return placed_chain(seed, beads, std::move(targets), temperature);
}

// Stricter than ==, which takes 0.0 and -0.0 as equal, and also usable for NaN, where == is false
// even for identical values.
bool same_bits(double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

// The first two counts come from the estimating simulation alone. The third counts differences
// between the two simulations, and any value above 0 means they parted.
struct Trajectory_counts {
    long long estimated = 0;
    long long exact = 0;
    int disagreements = 0;
};

// Runs the same steps with estimated and with exact decisions from one state; every result,
// chain and generator state must agree. The estimated steps leave their costs to be computed on
// demand, as in the program's runs; costs are compared every cost_every steps.
Trajectory_counts compare_trajectories(Simulation estimated, int steps, int stage, int cost_every) {
    // The copy is taken before any switch is set, so both start with the same chain, costs and
    // generator.
    Simulation exact = estimated;
    exact.exact_steps = true;
    estimated.exact_steps = false;
    estimated.cost_on_demand = true;
    // Clearing the counts leaves out steps taken before this call.
    estimated.step_counts = {};
    Trajectory_counts counts;
    for (int n = 0; n < steps; ++n) {
        const bool by_estimate = estimated.simulate_once(0, stage);
        const bool by_exact = exact.simulate_once(0, stage);
        // The generators are compared as well as the results: a step that drew one number too many
        // could still agree now and would only go wrong later.
        if (by_estimate != by_exact || !(estimated.generator == exact.generator)) ++counts.disagreements;
        // Reading last_cost settles a deferred cost. With cost_every 7 it is read at steps 0, 7,
        // 14 and so on, so that in between the cost is left pending over several steps.
        if (n % cost_every == 0 && !same_bits(estimated.last_cost(), exact.current_cost))
            ++counts.disagreements;
        // Once the two have parted, later differences would only follow from the first.
        if (counts.disagreements > 0) break;
    }
    // Stage 2 moves the fine chain, so that is the one to compare there.
    const Double_list& a = stage == 2 ? estimated.fine_chain : estimated.chain;
    const Double_list& b = stage == 2 ? exact.fine_chain : exact.chain;
    if (a.xs != b.xs || a.ys != b.ys || a.zs != b.zs) ++counts.disagreements;
    counts.estimated = estimated.step_counts.estimated;
    counts.exact = estimated.step_counts.exact;
    return counts;
}

std::vector<Cost_change_kernels> supported_kernels() { return supported_cost_change_kernels(); }

// The change as the exact step computes it, with the bead moved to site and back.
double exact_change(Simulation& simulation, std::size_t index, const Coordinates& site) {
    // The pair holds the cost with the bead at its old place, then at site, so a positive result
    // is a rise. The chain itself is only read, and index counts from 0.
    Double_list& list = simulation.chain;
    const std::size_t count = list.xs.size();
    const Paired_costs costs = selected_cost_kernels().paired_costs(
        Chain_coordinates{list.xs.data(), list.ys.data(), list.zs.data()},
        simulation.target_block->row(index), count, index,
        Point{list.xs[index], list.ys[index], list.zs[index]}, Point{site[0], site[1], site[2]});
    return costs.second - costs.first;
}

// A seed whose first step moves the bead at index to site, as the step draws them.
std::uint32_t seed_for_move(const Simulation& simulation, std::size_t index, const Coordinates& site) {
    // Repeats the draws of a step in their order: the first picks the bead, the second the site.
    // The site list depends on the chain and not on the seed, so it is built once. fill_around_pos
    // takes the bead number from 1, hence index + 1.
    Point_list sites;
    fill_around_pos(simulation.chain, static_cast<int>(index + 1), simulation.bead_count,
                    simulation.move_bond_limit, sites);
    for (std::uint32_t seed = 1; seed < 1000000 && !sites.empty(); ++seed) {
        std::mt19937 draws(seed);
        // This seed picks another bead first, so its second draw does not matter.
        if (draws() % static_cast<std::uint32_t>(simulation.chain.count) != index) continue;
        const Point& drawn = sites[draws() % sites.size()];
        if (drawn.x == site[0] && drawn.y == site[1] && drawn.z == site[2]) return seed;
    }
    // The failure is recorded without ending the test, which goes on with seed 0.
    ADD_FAILURE() << "no seed makes that move";
    return 0;
}

}  // namespace

TEST(Estimated_step, DecisionsEqualTheExactOnesOverLongTrajectories) {
    struct Size_case {
        int beads;
        int steps;
    };
    // Shorter trajectories for longer chains keep the test to seconds, also under sanitizers.
    const std::vector<Size_case> sizes = {{2, 1500},  {3, 1500},  {9, 1500},
                                          {40, 1500}, {250, 600}, {2000, 60}};
    long long estimated = 0;
    long long exact = 0;
    for (const Size_case& size : sizes)
        for (Targets kind : {Targets::chain_distances, Targets::random_positive})
            for (std::uint32_t seed = 1; seed <= (size.beads >= 250 ? 1u : 3u); ++seed) {
                // Placed once per seed and then copied, so all four temperatures start from the
                // same chain.
                const Simulation placed = placed_simulation(seed, size.beads, kind, 1.0);
                for (double temperature : {10.0, 1e-2, 1e-4, 1e-7}) {
                    Simulation start = placed;
                    start.temperature = temperature;
                    const Trajectory_counts counts = compare_trajectories(start, size.steps, 0, 7);
                    // The assertion ends the whole test at the first trajectory that differs, with
                    // the beads, temperature and seed needed to repeat it.
                    ASSERT_EQ(counts.disagreements, 0)
                        << size.beads << " beads, temperature " << temperature << ", seed " << seed;
                    // Every step must be counted once, either as settled by the estimate or as
                    // settled exactly.
                    EXPECT_EQ(counts.estimated + counts.exact, size.steps);
                    estimated += counts.estimated;
                    exact += counts.exact;
                }
            }
    // The estimate decides nearly every step; the rest fall back to the exact costs.
    EXPECT_GT(estimated, 50 * exact);
    // Without at least one fallback, the agreement above would say nothing about the exact path
    // inside an estimating simulation.
    EXPECT_GT(exact, 0);
}

TEST(Estimated_step, FineChainOffTheLatticeIsEstimatedToo) {
    std::mt19937 generator(17);
    std::uniform_real_distribution<double> offset(0.0, 1.0);
    std::vector<Coordinates> fine;
    // The random offsets give x and y fractional values, so the coordinates are not whole numbers
    // as on the lattice.
    for (int k = 0; k < 60; ++k)
        fine.push_back({20.0 + k * 0.7 + offset(generator), 20.0 + offset(generator), 20.5});
    // The coarse chain has only two beads and is there to complete the simulation; stage 2 works
    // on the 60 fine beads and their own targets.
    Simulation simulation =
        Simulation(10, 2, 2.0, std::sqrt(10.0), DistanceMatrix{{0, 2}, {2, 0}}, 1e-4, 0, 0, 0, 0, 0, 0, 0, 0,
                   0, 8.0, 60, random_targets(generator, 60, 0.5, 20.0), 1.0);
    simulation.chain.append_node(0, 0, 0);
    simulation.chain.append_node(2, 0, 0);
    for (const Coordinates& p : fine) simulation.fine_chain.append_node(p[0], p[1], p[2]);
    simulation.seed_generator(3);
    const Trajectory_counts counts = compare_trajectories(simulation, 3000, 2, 1);
    EXPECT_EQ(counts.disagreements, 0);
    // Agreement alone would also hold if every step fell back, so nearly all of the 3000 must be
    // estimated.
    EXPECT_GT(counts.estimated, 2900);
}

TEST(Estimated_step, ChangesWithinAFewUlpsOfZeroFallBack) {
    // Bead 1 moves between (19, 10, 10) and (20, 10, 10), mirror images in the plane x = 19.5.
    // With the other beads in mirrored pairs and equal targets, both sums add the same terms in
    // another order: the change is 0 or a few ulps either side, which no estimate can sign.
    std::vector<Coordinates> chain{{19, 10, 10}};
    // Each round adds beads 2k + 1 and 2k + 2, whose x values add up to 39. For k = 1 they are
    // (18, 12, 11) and (21, 12, 11), mirror images in x = 19.5.
    for (int k = 0; k < 12; ++k) {
        chain.push_back({19.0 - k, 11.0 + k % 3, 10.0 + k});
        chain.push_back({20.0 + k, 11.0 + k % 3, 10.0 + k});
    }
    const int beads = static_cast<int>(chain.size());
    std::mt19937 generator(5);
    DistanceMatrix targets = random_targets(generator, beads, 2.0, 30.0);
    // Gives both beads of a pair the same target from bead 0: for k = 0, entry 2 takes the value
    // of entry 1. Only row 0 matters, since bead 0 is the one that moves.
    for (int k = 0; k < 12; ++k) targets[0][2 * k + 2] = targets[0][2 * k + 1];
    for (double temperature : {1e-2, 1e-7}) {
        Simulation simulation = simulation_of(chain, targets, temperature);
        const Coordinates mirror{20, 10, 10};
        const double change = exact_change(simulation, 0, mirror);
        EXPECT_LT(std::fabs(change), 1e-18);
        for (const Cost_change_kernels& kernels : supported_kernels()) {
            const Cost_change_estimate estimate =
                estimate_cost_change(kernels, simulation.chain, *simulation.target_block, 0, chain.size(),
                                     Point{mirror[0], mirror[1], mirror[2]});
            // The bound must hold, and the interval from delta - error to delta + error must
            // include both signs. An interval on one side of zero would let the step decide
            // without the exact costs.
            EXPECT_LE(std::fabs(change - estimate.delta), estimate.error) << kernels.name;
            EXPECT_GT(estimate.delta + estimate.error, 0.0) << kernels.name;
            EXPECT_LT(estimate.delta - estimate.error, 0.0) << kernels.name;
        }
        // The step making exactly that move falls back and decides as the exact one does.
        simulation.seed_generator(seed_for_move(simulation, 0, mirror));
        const Trajectory_counts counts = compare_trajectories(simulation, 1, 0, 1);
        EXPECT_EQ(counts.disagreements, 0);
        // The seed was chosen for this very move, so the single step must be the one that falls
        // back.
        EXPECT_EQ(counts.exact, 1);
    }
}

TEST(Estimated_step, RisesAtTheMetropolisThresholdFallBackAndDecideAsTheExactOnes) {
    // For each step, the temperature is set where exp(-delta / T) crosses the step's uniform
    // number, then nudged by a few ulps either way: the estimate cannot settle these.
    int settled_by_exact = 0;
    for (std::uint32_t seed = 1; seed <= 30; ++seed) {
        Simulation simulation = placed_simulation(seed, 30, Targets::chain_distances, 1e-3);
        for (int n = 0; n < 20; ++n) {
            // Replay the step's draws on a copy to find its bead, site and uniform number.
            Simulation probe = simulation;
            probe.exact_steps = true;
            // Drawing from a copied generator leaves the simulation's own untouched, so its next
            // step makes exactly the draws replayed here.
            std::mt19937 draws = probe.generator;
            const std::size_t bead = draws() % static_cast<std::uint32_t>(probe.chain.count);
            Point_list sites;
            fill_around_pos(probe.chain, static_cast<int>(bead + 1), probe.bead_count, probe.move_bond_limit,
                            sites);
            // With no free site there is no rise to test. The real step is still taken, so the
            // generator moves on and the next round sees another bead.
            if (sites.empty()) {
                simulation.simulate_once(0, 0);
                continue;
            }
            const Point site = sites[draws() % sites.size()];
            // The third draw, after bead and site, is the number the Metropolis test compares
            // with.
            const double u = uniform_of_draw(draws());
            const double change = exact_change(probe, bead, Coordinates{site.x, site.y, site.z});
            // A move that does not raise the cost has no threshold temperature, and u = 0 would
            // give an infinite logarithm.
            if (!(change > 0.0) || !(u > 0.0)) {
                simulation.simulate_once(0, 0);
                continue;
            }
            // Solves exp(-change / T) = u for T. A change of 0.001 with u = 0.5 gives 0.001 /
            // 0.693, about 0.00144.
            const double threshold = -change / std::log(u);
            // Seven temperatures are tried: the threshold itself and one, two and three
            // representable values to either side, since nextafter moves one value per call.
            for (int ulps = -3; ulps <= 3; ++ulps) {
                Simulation nudged = simulation;
                double temperature = threshold;
                for (int k = 0; k < std::abs(ulps); ++k)
                    temperature = std::nextafter(temperature, ulps > 0 ? INFINITY : 0.0);
                nudged.temperature = temperature;
                const Trajectory_counts counts = compare_trajectories(nudged, 1, 0, 1);
                EXPECT_EQ(counts.disagreements, 0);
                // Adds 1 when the single step was settled exactly and 0 otherwise.
                settled_by_exact += counts.exact == 1;
            }
            // The trials ran on copies, so the simulation now takes the step at its own
            // temperature and gives the next round a new state.
            simulation.simulate_once(0, 0);
        }
    }
    // Guards against a test that agrees only because the estimate settled nearly everything, which
    // would mean the temperatures missed the threshold.
    EXPECT_GT(settled_by_exact, 100);
}

TEST(Estimated_step, BoundHoldsForEveryKernelAndSource) {
    struct Bound_case {
        bool whole;         // lattice coordinates or fractional ones
        double coordinate;  // range of the coordinates
        double low;         // range of the targets
        double high;
        bool tight;  // distances of the order of the move: the bound is far below the change
    };
    // The ranges go from coordinates within 0.001 to 8 million, and from targets near 2^-20 to
    // targets near 2^20. The last field is set only where the bound is also expected to be narrow.
    const std::vector<Bound_case> cases = {
        {true, 40, 1, 60, true},
        {true, 4000, 1, 6000, false},
        {false, 40, 1, 60, true},
        {true, 8e6, 1, 1e6, false},
        {false, 1e-3, 1e-6, 1e-3, false},
        {true, 10, 0x1p-20, 0x1p-19, true},
        {false, 1e5, 0x1p19, 0x1p20, false},
    };
    std::mt19937 generator(99);
    for (const Bound_case& bound_case : cases)
        for (int beads : {2, 7, 8, 9, 33, 300}) {
            std::uniform_real_distribution<double> coordinate(0.0, bound_case.coordinate);
            std::vector<Coordinates> chain;
            for (int k = 0; k < beads; ++k) {
                Coordinates p{coordinate(generator), coordinate(generator), coordinate(generator)};
                // Rounding down turns the random values into whole lattice coordinates.
                if (bound_case.whole)
                    for (double& c : p) c = std::floor(c);
                chain.push_back(p);
            }
            DistanceMatrix targets = random_targets(generator, beads, bound_case.low, bound_case.high);
            targets[0][beads - 1] = 0.0;  // unrestrained pairs too
            Simulation simulation = simulation_of(chain, targets, 1.0);
            for (const Cost_change_kernels& kernels : supported_kernels())
                for (int self = 0; self < beads; self += 1 + beads / 5) {
                    const Coordinates site{chain[self][0] + 1, chain[self][1], chain[self][2] - 1};
                    const Cost_change_estimate estimate =
                        estimate_cost_change(kernels, simulation.chain, *simulation.target_block, self, beads,
                                             Point{site[0], site[1], site[2]});
                    const Cost_change_estimate tight =
                        tight_estimate_cost_change(kernels, simulation.chain, *simulation.target_block, self,
                                                   beads, Point{site[0], site[1], site[2]});
                    const double change = exact_change(simulation, self, site);
                    // An infinite error would satisfy the comparison below whatever delta was, so
                    // the bound must be finite first.
                    ASSERT_TRUE(std::isfinite(estimate.error)) << kernels.name;
                    EXPECT_LE(std::fabs(change - estimate.delta), estimate.error)
                        << kernels.name << " beads " << beads << " coordinates " << bound_case.coordinate;
                    ASSERT_TRUE(std::isfinite(tight.error)) << kernels.name;
                    EXPECT_LE(std::fabs(change - tight.delta), tight.error)
                        << kernels.name << " tight, beads " << beads << " coordinates "
                        << bound_case.coordinate;
                    // With a change of 0 there is nothing to measure the bound against. Otherwise
                    // it must be under 1% of the change, so a correct but uselessly wide bound
                    // fails.
                    if (bound_case.tight && change != 0.0) {
                        EXPECT_LT(estimate.error, 1e-2 * std::fabs(change)) << kernels.name;
                    }
                }
        }
}

// On long chains both passes add their terms in float in many runs; the bound must hold for
// every move, near a fit and far from one, with the stored inverses rounded as they come.
TEST(Estimated_step, BoundHoldsOnLongChainsOfFloatRuns) {
    for (const Targets kind : {Targets::chain_distances, Targets::random_positive}) {
        Simulation simulation = placed_simulation(5, 1100, kind, 1.0);
        const Double_list& chain = simulation.chain;
        for (const Cost_change_kernels& kernels : supported_kernels()) {
            // The stride of 37 takes 30 beads spread over the chain, each tried with three
            // different moves.
            for (std::size_t self = 0; self < 1100; self += 37)
                for (const Coordinates& move :
                     {Coordinates{1, 0, -1}, Coordinates{0, -1, 0}, Coordinates{1, 1, 1}}) {
                    const Coordinates site{chain.xs[self] + move[0], chain.ys[self] + move[1],
                                           chain.zs[self] + move[2]};
                    const Point new_site{site[0], site[1], site[2]};
                    const double change = exact_change(simulation, self, site);
                    // The first estimate is the ordinary pass and the second the tight one; both
                    // must contain the same exact change.
                    for (const Cost_change_estimate& estimate :
                         {estimate_cost_change(kernels, chain, *simulation.target_block, self, 1100,
                                               new_site),
                          tight_estimate_cost_change(kernels, chain, *simulation.target_block, self, 1100,
                                                     new_site)}) {
                        ASSERT_TRUE(std::isfinite(estimate.error)) << kernels.name;
                        EXPECT_LE(std::fabs(change - estimate.delta), estimate.error)
                            << kernels.name << " bead " << self;
                    }
                }
        }
    }
}

// Near a fit (targets the chain's own distances) the terms' factors q are small against h,
// which only the tight pass's bound keeps.
TEST(Estimated_step, TightPassNarrowsTheIntervalNearAFit) {
    const int beads = 300;
    // The same seed 8 is used for the chain and for the distances at scale 1.0. Placement
    // therefore has to give the same chain with and without targets for the targets to be its own
    // distances.
    Simulation simulation = placed_chain(8, beads, chain_distances(8, beads, 1.0), 1.0);
    const Double_list& chain = simulation.chain;
    for (const Cost_change_kernels& kernels : supported_kernels()) {
        // Errors are added up over the sampled beads, so one bead where the tight pass gains
        // little does not fail the test.
        double loose_errors = 0.0;
        double tight_errors = 0.0;
        for (int self = 0; self < beads; self += 7) {
            const Coordinates site{chain.xs[self] + 1, chain.ys[self], chain.zs[self] - 1};
            const Point new_site{site[0], site[1], site[2]};
            const Cost_change_estimate loose =
                estimate_cost_change(kernels, chain, *simulation.target_block, self, beads, new_site);
            const Cost_change_estimate tight =
                tight_estimate_cost_change(kernels, chain, *simulation.target_block, self, beads, new_site);
            EXPECT_LE(std::fabs(exact_change(simulation, self, site) - tight.delta), tight.error)
                << kernels.name;
            // The tight pass may change only the error; its delta must equal the ordinary one
            // exactly.
            EXPECT_EQ(tight.delta, loose.delta) << kernels.name;
            loose_errors += loose.error;
            tight_errors += tight.error;
        }
        // On average over these moves the tight interval has to be less than a quarter as wide.
        EXPECT_LT(tight_errors, loose_errors / 4) << kernels.name;
    }
}

TEST(Estimated_step, InputsOutsideThePreconditionsTakeTheExactPath) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Outside_case {
        const char* what;
        double coordinate_scale;  // applied to a placed chain
        double target;            // given to every pair
    };
    // 1e20 squared is 1e40, above the float maximum of about 3.4e38. The target 1e-7 is below
    // 2^-20, which is about 9.5e-7.
    const std::vector<Outside_case> cases = {
        {"coordinates whose squares overflow a float", 1e20, 5.0},
        {"a target whose 1e-4 / t^2 is subnormal in float", 1.0, 0x1p70},
        {"a target below 2^-20", 1.0, 1e-7},
        {"a NaN target", 1.0, nan},
    };
    for (const Outside_case& outside : cases) {
        // The last bead sits where the scale puts it; the others can move.
        std::vector<Coordinates> chain;
        // These eleven beads stand at x = 10, 12 and so on to 30. With scale 1 the last bead
        // continues the row at 32, so only the target is unusual in those cases.
        for (int k = 0; k < 11; ++k) chain.push_back({10.0 + 2 * k, 10, 10});
        chain.push_back({32.0 * outside.coordinate_scale, 10, 10});
        DistanceMatrix targets(12, std::vector<double>(12, outside.target));
        Simulation simulation = simulation_of(chain, targets, 1e-3);
        simulation.seed_generator(8);
        const Trajectory_counts counts = compare_trajectories(simulation, 200, 0, 1);
        EXPECT_EQ(counts.disagreements, 0) << outside.what;
        // One unsuitable value must keep every step away from the estimate, while the results
        // still agree with the exact simulation.
        EXPECT_EQ(counts.estimated, 0) << outside.what;
        EXPECT_GT(counts.exact, 100) << outside.what;
    }
}

TEST(Estimated_step, ExactStepsComputeEveryCost) {
    Simulation simulation = placed_simulation(4, 50, Targets::chain_distances, 1e-2);
    // This switch must rule out the estimate even for an ordinary placed chain, where it could
    // otherwise settle steps.
    simulation.exact_steps = true;
    for (int n = 0; n < 300; ++n) simulation.simulate_once(0, 0);
    EXPECT_EQ(simulation.step_counts.estimated, 0);
    EXPECT_GT(simulation.step_counts.exact, 200);
}

TEST(Estimated_step, CostOnDemandIsReadFromTheChainTheStepLeftAndCopiesKeepIt) {
    Simulation simulation = placed_simulation(6, 40, Targets::chain_distances, 1e-2);
    // Copied before deferral is switched on, so this one serves as the reference that does not
    // wait to be asked for its cost.
    Simulation computing = simulation;
    simulation.cost_on_demand = true;
    for (int n = 0; n < 50; ++n) {
        simulation.simulate_once(0, 0);
        computing.simulate_once(0, 0);
    }
    // Both conditions are needed for the rest to mean anything: an estimated step must have
    // happened, and the last cost must still be waiting.
    ASSERT_GT(simulation.step_counts.estimated, 0);
    ASSERT_TRUE(simulation.deferred_cost.pending);
    // Has to come before last_cost, which settles the pending cost; a later copy would carry a
    // finished value.
    Simulation copy = simulation;
    const double left = simulation.last_cost();
    EXPECT_TRUE(same_bits(left, computing.current_cost));
    // Reading the deferred cost also stores it in current_cost.
    EXPECT_TRUE(same_bits(simulation.current_cost, left));
    // A copy computes the value from its own chain, whatever later happens to the source.
    simulation.chain.set_value(1, 1000, 1000, 1000);
    simulation.current_cost = 3.0;
    EXPECT_TRUE(same_bits(copy.last_cost(), left));
}

TEST(Metropolis, RiseRangeDecisions) {
    const double threshold = -1e-3 * std::log(0.5);  // exp(-x / 1e-3) = 0.5 there
    struct Range_case {
        double low;
        double high;
        double temperature;
        double u;
        Rise_decision expected;
    };
    // The range is decided only when its whole width falls on one side. At temperature 0.001 a
    // rise near 1e-6 gives about 0.998, above 0.5, so it is kept; 0.01 gives about 4.5e-5 and is
    // undone. From 1e-6 to 1.0 the two ends disagree, so it stays open, as do temperature 0 and a
    // range that starts below zero.
    const std::vector<Range_case> cases = {
        {1e-6, 2e-6, 1e-3, 0.5, Rise_decision::keep},
        {0.01, 0.011, 1e-3, 0.5, Rise_decision::undo},
        {threshold * (1 - 1e-9), threshold * (1 + 1e-9), 1e-3, 0.5, Rise_decision::open},
        {threshold, threshold, 1e-3, 0.5, Rise_decision::open},  // within exp's allowance
        {1.0, 1.0, 1e-3, 1e-6, Rise_decision::undo},             // exp underflows: below any u > 0
        {1.0, 1.0, 1e-3, 0.0, Rise_decision::open},              // only the exact value can tell
        {0.5, 0.5, 1e-3, 0.0, Rise_decision::keep},              // exp(-500) > 0
        {1e-6, 2e-6, 0.0, 0.5, Rise_decision::open},
        {1e-6, 1.0, 1e-3, 0.5, Rise_decision::open},
        {-1.0, 1.0, 1e-3, 0.5, Rise_decision::open},
    };
    for (const Range_case& range : cases)
        EXPECT_EQ(decide_rise_range(range.low, range.high, range.temperature, range.u), range.expected)
            << range.low << " " << range.high << " " << range.temperature << " " << range.u;
}

namespace {

// Every estimate kernel by name; those this processor cannot run are skipped by name.
class Every_estimate_kernel : public testing::TestWithParam<const char*> {
protected:
    // Selecting by name reports whether the kernel can run here. Skipping in SetUp keeps the test
    // body from running with some other kernel.
    void SetUp() override {
        if (!select_cost_change_kernels(GetParam()))
            GTEST_SKIP() << "the " << GetParam() << " estimate kernel does not run on this processor";
    }
    // The selection lasts beyond the test, so the first supported kernel is put back, also after a
    // skip. Tests that follow then do not depend on which kernel came last.
    void TearDown() override { select_cost_change_kernels(supported_cost_change_kernels().front().name); }
};

// An off-lattice fine chain, so that the general pass decides its steps.
Simulation off_lattice_fine_chain(std::uint32_t seed, int beads) {
    std::mt19937 generator(seed);
    std::uniform_real_distribution<double> offset(0.0, 1.0);
    // Only the number of fine beads and their random targets vary; the coarse chain stays at two
    // beads.
    Simulation simulation =
        Simulation(10, 2, 2.0, std::sqrt(10.0), DistanceMatrix{{0, 2}, {2, 0}}, 1e-4, 0, 0, 0, 0, 0, 0, 0, 0,
                   0, 8.0, beads, random_targets(generator, beads, 0.5, 20.0), 1.0);
    simulation.chain.append_node(0, 0, 0);
    simulation.chain.append_node(2, 0, 0);
    for (int k = 0; k < beads; ++k)
        simulation.fine_chain.append_node(20.0 + k * 0.7 + offset(generator), 20.0 + offset(generator), 20.5);
    // The simulation has its own generator, separate from the one that made the targets and
    // offsets, so its steps start from a known state.
    simulation.seed_generator(seed);
    return simulation;
}

}  // namespace

TEST_P(Every_estimate_kernel, StepsDecideAsTheExactOnesOnAndOffTheLattice) {
    // Makes sure the steps below run with the kernel this case is named after.
    EXPECT_STREQ(selected_cost_change_kernels().name, GetParam());
    long long estimated = 0;
    // Lengths around the kernels' block widths (8 and 16) and their tails.
    for (int beads : {2, 7, 15, 16, 17, 33, 300})
        for (Targets kind : {Targets::chain_distances, Targets::random_positive})
            for (double temperature : {10.0, 1e-2, 1e-6}) {
                // The length doubles as the seed, so each length gets a different chain.
                Simulation start =
                    placed_simulation(static_cast<std::uint32_t>(beads), beads, kind, temperature);
                const Trajectory_counts counts = compare_trajectories(start, beads >= 300 ? 400 : 800, 0, 5);
                ASSERT_EQ(counts.disagreements, 0) << beads << " beads, temperature " << temperature;
                estimated += counts.estimated;
            }
    for (int beads : {17, 60}) {
        const Trajectory_counts counts = compare_trajectories(off_lattice_fine_chain(3, beads), 1500, 2, 1);
        ASSERT_EQ(counts.disagreements, 0) << beads << " fine beads";
        EXPECT_GT(counts.estimated, 1400) << beads << " fine beads";
    }
    // The lattice and fine steps come to 31200 in all, so this leaves room for fallbacks but fails
    // if the estimate is mostly unused.
    EXPECT_GT(estimated, 10000);
}

// The names must be ones that select_cost_change_kernels knows: an unknown one would show up as
// skipped, not as an error.
INSTANTIATE_TEST_SUITE_P(Kernels, Every_estimate_kernel, testing::Values("avx512", "avx2", "scalar"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             // The kernel name becomes part of the test name, where GoogleTest
                             // accepts only letters, digits and underscores.
                             return std::string(info.param);
                         });
