// A caller that includes one header of the installed package by its full name, built both through
// find_package(chromlat) and with the flags pkg-config gives. The matrices are DistanceMatrix values
// a caller reads and assigns, and the cost of the last step a double.
#include <chromlat/model/simulation.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

static_assert(std::is_same_v<decltype(Simulation::target_distances), DistanceMatrix>);
static_assert(std::is_same_v<decltype(Simulation::fine_target_distances), DistanceMatrix>);
static_assert(std::is_same_v<decltype(Simulation::current_cost), double>);

namespace {

DistanceMatrix uniform(int n, double target) {
    DistanceMatrix matrix(n, std::vector<double>(n, target));
    for (int i = 0; i < n; ++i) matrix[i][i] = 0.0;
    return matrix;
}

Simulation simulation_of(const DistanceMatrix& coarse, const DistanceMatrix& fine, double temperature) {
    const int n = static_cast<int>(coarse.size());
    return Simulation(5 * n, n, 2.0, std::sqrt(10.0), coarse, temperature, 0, 0, 0, 0, 0, 0, 0, 0, 0, 8.0,
                      static_cast<int>(fine.size()), fine, 1.0);
}

// Targets of every pair different from those of uniform(n, 3.0).
DistanceMatrix varied(int n) {
    DistanceMatrix matrix = uniform(n, 0.0);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            if (i != j) matrix[i][j] = 2.0 + 0.37 * ((i * 7 + j * 3) % 11);
    return matrix;
}

void place_chain(Simulation& sim, std::uint32_t seed) {
    sim.seed_generator(seed);
    while (!sim.rand_initialize()) {
    }
}

// The one-bead cost of bead (1-based) where it stands, from the matrix the caller holds.
double one_bead_cost(const Simulation& sim, int bead) {
    return sim.calculate_cost1(bead, 1.0, sim.target_distances, sim.bead_count);
}

}  // namespace

TEST(SimulationFields, MatricesAndCostAsConstructed) {
    DistanceMatrix coarse = uniform(4, 3.0);
    coarse[1][2] = coarse[2][1] = 5.5;
    const Simulation sim = simulation_of(coarse, uniform(20, 2.0), 1.0);
    EXPECT_EQ(sim.target_distances, coarse);
    EXPECT_EQ(sim.fine_target_distances, uniform(20, 2.0));
    EXPECT_EQ(sim.bead_count, 4);
    EXPECT_EQ(sim.fine_bead_count, 20);
    EXPECT_EQ(sim.current_cost, 0.0);
}

// Steps after an assignment go as they go in a simulation built with the assigned targets: the
// same moves, the same cost left after each, whether one entry or the whole matrix was assigned,
// with the costs computed at every step or, deciding from the estimate, on demand.
TEST(SimulationFields, StepsReadTheTargetsAsAssigned) {
    const int n = 12;
    for (const auto& [whole, on_demand] :
         {std::pair{false, false}, std::pair{true, false}, std::pair{false, true}, std::pair{true, true}}) {
        DistanceMatrix wanted = uniform(n, 3.0);
        wanted[1][2] = 3.0 + 2.5;
        Simulation built = simulation_of(wanted, {}, 1e-3);
        Simulation assigned = simulation_of(varied(n), {}, 1e-3);
        built.cost_on_demand = assigned.cost_on_demand = on_demand;
        place_chain(built, 7);
        place_chain(assigned, 7);
        if (whole) {
            assigned.target_distances = wanted;
        } else {
            for (int i = 0; i < n; ++i)
                for (int j = 0; j < n; ++j) assigned.target_distances[i][j] = wanted[i][j];
        }
        for (int step = 0; step < 3000; ++step) {
            const bool kept = built.simulate_once(0, 0);
            ASSERT_EQ(assigned.simulate_once(0, 0), kept) << step;
            ASSERT_EQ(assigned.last_cost(), built.last_cost()) << step;
        }
        if (on_demand) EXPECT_GT(assigned.step_counts.estimated, 1000);
        EXPECT_EQ(assigned.calculate_cost2(), built.calculate_cost2());
        EXPECT_EQ(assigned.chain.xs, built.chain.xs);
    }
}

// The cost a step leaves is the moved bead's one-bead cost where the step left it, and a change
// of that bead's targets between steps is what the next step sees.
TEST(SimulationFields, CostLeftIsTheDrawnBeadsCostAgainstTheCurrentTargets) {
    const int n = 10;
    Simulation sim = simulation_of(uniform(n, 3.0), {}, 1e-2);
    place_chain(sim, 3);
    for (int step = 0; step < 2000; ++step) {
        if (step % 100 == 50) sim.target_distances[step % n][(step + 1) % n] = 2.0 + step % 7;
        if (!sim.simulate_once(0, 0)) continue;
        ASSERT_EQ(sim.current_cost, one_bead_cost(sim, sim.last_drawn_bead)) << step;
    }
    sim.target_distances[1][2] = 3.0;
    double all_pairs = 0.0;
    for (int i = 1; i <= n; ++i)
        for (int j = i + 1; j <= n; ++j) {
            const double dx = sim.chain.get_x_value(i) - sim.chain.get_x_value(j);
            const double dy = sim.chain.get_y_value(i) - sim.chain.get_y_value(j);
            const double dz = sim.chain.get_z_value(i) - sim.chain.get_z_value(j);
            const double t = sim.target_distances[i - 1][j - 1];
            const double term = (std::sqrt(dx * dx + dy * dy + dz * dz) - t) / t;
            all_pairs += term * term;
        }
    EXPECT_NEAR(sim.calculate_cost2(), all_pairs, 1e-12 * all_pairs);
}

TEST(SimulationFields, CopiesHoldTheirOwnMatrices) {
    const int n = 6;
    Simulation sim = simulation_of(uniform(n, 3.0), uniform(30, 2.0), 1.0);
    place_chain(sim, 5);
    Simulation copy = sim;
    copy.target_distances[0][1] = 4.0;
    copy.fine_target_distances[2][3] = 1.0;
    EXPECT_EQ(sim.target_distances, uniform(n, 3.0));
    EXPECT_EQ(sim.fine_target_distances, uniform(30, 2.0));
    EXPECT_NE(copy.calculate_cost2(), sim.calculate_cost2());
    copy.target_distances = sim.target_distances;
    EXPECT_EQ(copy.calculate_cost2(), sim.calculate_cost2());
}
