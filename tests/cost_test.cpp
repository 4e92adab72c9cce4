/*
 * Checks the cost functions and the kernels beneath them against plain loops written from the
 * definition. The one-bead cost sums over a single row of the targets, while the all-pairs cost
 * reads only the half above the diagonal. Small chains with whole distances pin exact values
 * worked out by hand; random chains then compare every kernel this machine can run with the
 * reference loops bit for bit. Those comparisons hold only while the references and the kernels
 * round alike, so the order of operations in both is part of the contract.
 */
#include "chromlat/engine/cost.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "chromlat/engine/cost_kernels.h"
#include "chromlat/model/simulation.h"
#include "support/capture.h"
#include "support/test_simulation.h"

namespace {

using Coords = std::array<double, 3>;

// Beads are appended in order, so bead number k, counted from 1 by calculate_cost1, is coarse[k -
// 1] and owns row k - 1 of the targets. Without fine beads the second chain stays empty.
Simulation make_simulation(const std::vector<Coords>& coarse, DistanceMatrix targets,
                           const std::vector<Coords>& fine = {}, DistanceMatrix fine_targets = {}) {
    Simulation simulation = make_test_simulation({.bead_count = static_cast<int>(coarse.size()),
                                                  .targets = std::move(targets),
                                                  .fine_bead_count = static_cast<int>(fine.size()),
                                                  .fine_targets = std::move(fine_targets)});
    for (const Coords& p : coarse) simulation.chain.append_node(p[0], p[1], p[2]);
    for (const Coords& p : fine) simulation.fine_chain.append_node(p[0], p[1], p[2]);
    return simulation;
}

double distance(const Coords& a, const Coords& b) {
    const double dx = b[0] - a[0], dy = b[1] - a[1], dz = b[2] - a[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The plain definitions, term by term in index order, unrestrained pairs left out.
double reference_one_bead(const std::vector<Coords>& beads, const std::vector<double>& row, std::size_t self,
                          const Coords& site) {
    double sum = 0.0;
    for (std::size_t j = 0; j < beads.size(); ++j) {
        const double t = row[j];
        // Skipping targets of 0 also keeps the division below from dividing by zero.
        if (j == self || t <= 0.0) continue;
        const double d = distance(site, beads[j]);
        // The grouping matters: multiplying or dividing in another order can change the last bit
        // and fail the bitwise tests. For d = 3 and t = 2 the term is 0.0001 * 1 / 4 = 2.5e-5.
        sum += (0.0001 * (d - t)) * (d - t) / (t * t);
    }
    return sum;
}

double reference_all_pairs(const std::vector<Coords>& beads, const DistanceMatrix& targets) {
    double sum = 0.0;
    for (std::size_t i = 0; i < beads.size(); ++i)
        for (std::size_t j = i + 1; j < beads.size(); ++j) {
            const double t = targets[i][j];
            if (t <= 0.0) continue;
            const double d = distance(beads[i], beads[j]);
            // Unlike the one-bead term this has no factor 0.0001 and squares the difference first:
            // d = 3 and t = 2 give 0.25.
            sum += ((d - t) * (d - t)) / (t * t);
        }
    return sum;
}

// Stricter than ==, which treats 0.0 and -0.0 as equal.
bool same_bits(double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

// Whole-number beads of a coarse chain, or arbitrary reals as on a high-resolution chain;
// targets mostly plausible, some zero or negative.
struct Random_case {
    std::vector<Coords> beads;
    DistanceMatrix targets;
};

Random_case random_case(std::mt19937& generator, std::size_t count, bool whole) {
    std::uniform_real_distribution<double> coordinate(0.0, 60.0), target(0.5, 40.0), chance(0.0, 1.0);
    Random_case made;
    for (std::size_t k = 0; k < count; ++k) {
        Coords p{coordinate(generator), coordinate(generator), coordinate(generator)};
        if (whole)
            for (double& c : p) c = std::floor(c);
        made.beads.push_back(p);
    }
    made.targets.assign(count, std::vector<double>(count, 0.0));
    for (auto& row : made.targets)
        for (double& t : row) {
            const double roll = chance(generator);
            t = roll < 0.05 ? 0.0 : roll < 0.1 ? -target(generator) : target(generator);
        }
    return made;
}

// The AVX2 kernels join only where the processor supports them; calling them elsewhere would end
// the test on an illegal instruction.
std::vector<Cost_kernels> supported_kernels() {
    std::vector<Cost_kernels> kernels{scalar_cost_kernels()};
    if (avx2_cost_kernels_supported()) kernels.push_back(avx2_cost_kernels());
    return kernels;
}

}  // namespace

TEST(Cost, TwoBeadsThreeApartWithTargetTwo) {
    Simulation simulation = make_simulation({{0, 0, 0}, {3, 0, 0}}, {{0, 2}, {2, 0}});
    EXPECT_EQ(calculate_cost1(simulation, 1, 1, *simulation.target_block, 2), 2.5e-5);
    EXPECT_EQ(calculate_cost1(simulation, 2, 1, *simulation.target_block, 2), 2.5e-5);
    EXPECT_EQ(calculate_cost2(simulation), 0.25);
}

// Each bead reads its own row, so the two costs differ: bead 2 has target 4, and (3 - 4)^2 / 16 *
// 0.0001 = 6.25e-6.
TEST(Cost, AsymmetricMatrixHalves) {
    Simulation simulation = make_simulation({{0, 0, 0}, {3, 0, 0}}, {{0, 2}, {4, 0}});
    EXPECT_EQ(calculate_cost1(simulation, 1, 1, *simulation.target_block, 2), 2.5e-5);   // [0][1]
    EXPECT_EQ(calculate_cost1(simulation, 2, 1, *simulation.target_block, 2), 6.25e-6);  // [1][0]
    EXPECT_EQ(calculate_cost2(simulation), 0.25);                                        // [0][1] only
}

TEST(Cost, NothingToCompareCostsZero) {
    Simulation simulation = make_simulation({{0, 0, 0}, {3, 0, 0}}, {{0, 2}, {2, 0}});
    EXPECT_EQ(calculate_cost1(simulation, 1, 1, *simulation.target_block, 0), 0.0);
    // With a count of 1 the only candidate is the bead itself, which is skipped.
    EXPECT_EQ(calculate_cost1(simulation, 1, 1, *simulation.target_block, 1), 0.0);
    for (int beads : {0, 1}) {
        // The chain still holds two beads, so a cost of 0 shows that calculate_cost2 takes its
        // count from bead_count.
        simulation.bead_count = beads;
        EXPECT_EQ(calculate_cost2(simulation), 0.0);
    }
    Simulation empty = make_simulation({}, {});
    EXPECT_EQ(calculate_cost2(empty), 0.0);
}

// The targets come from the same distance formula and swapping two beads only flips signs before
// squaring, so every difference is exactly 0 and no tolerance is needed.
TEST(Cost, ChainAtItsTargetsCostsZero) {
    const std::vector<Coords> beads{{0, 0, 0}, {2, 1, 0}, {4, 1, 2}, {4, 4, 2}, {1, 5, 3}};
    DistanceMatrix targets(5, std::vector<double>(5, 0.0));
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 5; ++j)
            if (i != j) targets[i][j] = distance(beads[i], beads[j]);
    Simulation simulation = make_simulation(beads, targets);
    for (int bead = 1; bead <= 5; ++bead) EXPECT_EQ(calculate_cost1(simulation, bead, 1, targets, 5), 0.0);
    EXPECT_EQ(calculate_cost2(simulation), 0.0);
}

TEST(Cost, ZeroAndNegativeTargetsCarryNoRestraint) {
    // d01 = 3, d02 = 4, d12 = 5.
    const DistanceMatrix targets{{0, 0, -2}, {2, 0, 4}, {0, 4, 0}};
    Simulation simulation = make_simulation({{0, 0, 0}, {3, 0, 0}, {0, 4, 0}}, targets);
    EXPECT_EQ(calculate_cost1(simulation, 1, 1, targets, 3), 0.0);
    // Row 1 restrains bead 2 to both others: 3 against 2 gives 2.5e-5, and 5 against 4 gives
    // 6.25e-6. The all-pairs cost below sees only the second of these, 1/16, because the target 2
    // lies below the diagonal and its mirror entry is 0.
    EXPECT_EQ(calculate_cost1(simulation, 2, 1, targets, 3), 2.5e-5 + 6.25e-6);
    EXPECT_EQ(calculate_cost1(simulation, 3, 1, targets, 3), 6.25e-6);
    EXPECT_EQ(calculate_cost2(simulation), 0.0625);
}

TEST(Cost, CountsUnrestrainedOffDiagonalEntries) {
    struct Count_case {
        DistanceMatrix targets;
        long expected;
    };
    // The two halves of a pair count separately, so an empty 2 by 2 matrix gives 2, and diagonal
    // entries do not count even when negative. In the last case 1e-300 is still a restraint, while
    // -0.0 is not.
    const std::vector<Count_case> cases = {
        {{}, 0},
        {{{0}}, 0},
        {{{0, 0}, {0, 0}}, 2},
        {{{-1, 3}, {3, -1}}, 0},
        {{{0, 0, -2}, {2, 0, 4}, {0, 4, 0}}, 3},
        {{{0, 1e-300, -0.0}, {1, 0, 1}, {1, 1, 0}}, 1},
    };
    for (const Count_case& count_case : cases)
        EXPECT_EQ(count_unrestrained_pairs(count_case.targets), count_case.expected);
}

TEST(Cost, SelectorTwoReadsTheFineChain) {
    const std::vector<Coords> fine{{0.5, 0, 0}, {2.5, 1, 0}, {2.5, 3.25, 1}};
    const DistanceMatrix fine_targets{{0, 1, 2}, {1, 0, 3}, {2, 3, 0}};
    // The coarse chain has two beads, 30 apart, so reading it by mistake could not produce the
    // expected three-bead costs.
    Simulation simulation = make_simulation({{0, 0, 0}, {30, 0, 0}}, {{0, 1}, {1, 0}}, fine, fine_targets);
    for (int bead = 1; bead <= 3; ++bead) {
        const double expected = reference_one_bead(fine, fine_targets[bead - 1], bead - 1, fine[bead - 1]);
        EXPECT_TRUE(same_bits(calculate_cost1(simulation, bead, 2, fine_targets, 3), expected));
    }
}

// The targets cover three beads but the chain holds two, so a count of 3 walks past its end. That
// ends the process, hence the child.
TEST(Cost, MoreBeadsThanTheChainHoldsEndsTheProcess) {
    Simulation simulation = make_simulation({{0, 0, 0}, {3, 0, 0}}, {{0, 2, 2}, {2, 0, 2}, {2, 2, 0}});
    child_outcome outcome =
        run_in_child([&] { calculate_cost1(simulation, 1, 1, *simulation.target_block, 3); });
    EXPECT_EQ(outcome.exit_status, 1);
    EXPECT_EQ(outcome.out, "This is beyond the number of node in the list! Cannot get value!\n");
}

TEST(Cost, EveryKernelMatchesThePlainDefinitionBitForBit) {
    std::mt19937 generator(2024);
    for (const Cost_kernels& kernels : supported_kernels()) {
        // An AVX2 register holds four doubles, so the counts sit on and around multiples of four
        // to exercise full groups as well as every size of remainder.
        for (std::size_t count : {0, 1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 64, 250}) {
            for (bool whole : {true, false}) {
                const Random_case made = random_case(generator, count, whole);
                Simulation simulation = make_simulation(made.beads, made.targets);
                const Chain_coordinates chain = coordinates_of(simulation.chain);
                // Visits every bead of short chains and about six positions of long ones: for 250
                // beads the step is 42, giving 0, 42, 84, 126, 168 and 210.
                for (std::size_t self = 0; self < count; self += 1 + count / 6) {
                    const Coords moved{made.beads[self][0] + 1, made.beads[self][1], made.beads[self][2] - 1};
                    // One call prices the bead at its present place and at the moved one. The
                    // chain itself is not changed, so both sums run over the same other beads.
                    const Paired_costs costs = kernels.paired_costs(
                        chain, made.targets[self].data(), count, self,
                        Point{made.beads[self][0], made.beads[self][1], made.beads[self][2]},
                        Point{moved[0], moved[1], moved[2]});
                    EXPECT_TRUE(same_bits(costs.first, reference_one_bead(made.beads, made.targets[self],
                                                                          self, made.beads[self])))
                        << kernels.name << " count " << count << " self " << self;
                    EXPECT_TRUE(same_bits(costs.second,
                                          reference_one_bead(made.beads, made.targets[self], self, moved)))
                        << kernels.name << " count " << count << " self " << self;
                }
                double sum = 0.0;
                // The running sum is passed into each row instead of adding up row totals, because
                // floating-point addition is not associative and the reference keeps one sum
                // throughout. Writing i + 1 < count also avoids the wrap-around of count - 1 for
                // an empty chain.
                for (std::size_t i = 0; i + 1 < count; ++i)
                    sum = kernels.all_pairs_row(sum, chain, made.targets[i].data(), i + 1, count,
                                                Point{made.beads[i][0], made.beads[i][1], made.beads[i][2]});
                EXPECT_TRUE(same_bits(sum, reference_all_pairs(made.beads, made.targets)))
                    << kernels.name << " count " << count;
            }
        }
    }
}

// Runs the same comparison through the public functions, which pick their kernel themselves and
// take the bead number from 1.
TEST(Cost, CostFunctionsMatchThePlainDefinitionBitForBit) {
    std::mt19937 generator(7);
    for (std::size_t count : {2, 6, 13, 40}) {
        for (bool whole : {true, false}) {
            const Random_case made = random_case(generator, count, whole);
            Simulation simulation = make_simulation(made.beads, made.targets);
            for (std::size_t bead = 1; bead <= count; ++bead)
                EXPECT_TRUE(same_bits(
                    calculate_cost1(simulation, static_cast<double>(bead), 1, made.targets,
                                    static_cast<double>(count)),
                    reference_one_bead(made.beads, made.targets[bead - 1], bead - 1, made.beads[bead - 1])));
            EXPECT_TRUE(
                same_bits(calculate_cost2(simulation), reference_all_pairs(made.beads, made.targets)));
        }
    }
}

TEST(Cost, WidestSupportedKernelsAreSelected) {
    // EXPECT_STREQ compares the characters of the names; EXPECT_EQ would compare pointers.
    EXPECT_STREQ(selected_cost_kernels().name, avx2_cost_kernels_supported() ? "avx2" : "scalar");
}

TEST(Cost, AllPairsCostOfAnyChain) {
    // Beads at 0, 3 and 3 + 4 along x; targets 2 (pair 1-2), 7 (1-3, met), 0 (2-3, left out).
    Double_list chain;
    chain.append_node(0, 0, 0);
    chain.append_node(3, 0, 0);
    chain.append_node(7, 0, 0);
    const Shared_targets targets = share_targets({{0, 2, 7}, {2, 0, 0}, {7, 0, 0}});
    // The count limits the sum to the first beads of the chain: 3 and 2 both give (3 - 2)^2 / 4 =
    // 0.25, since the pair added by the third bead is exactly at its target, and 1 leaves no pair.
    EXPECT_EQ(all_pairs_cost(chain, *targets, 3), 0.25);
    EXPECT_EQ(all_pairs_cost(chain, *targets, 2), 0.25);
    EXPECT_EQ(all_pairs_cost(chain, *targets, 1), 0.0);
}
