// A caller that includes one header of the installed package by its full name and builds with
// the flags pkg-config gives.
#include <chromlat/model/simulation.h>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

DistanceMatrix uniform(int n, double target) {
    DistanceMatrix matrix(n, std::vector<double>(n, target));
    for (int i = 0; i < n; ++i) matrix[i][i] = 0.0;
    return matrix;
}

Simulation simulation_of(const DistanceMatrix& coarse, const DistanceMatrix& fine) {
    const int n = static_cast<int>(coarse.size());
    return Simulation(5 * n, n, 2.0, std::sqrt(10.0), coarse, 1.0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 8.0,
                      static_cast<int>(fine.size()), fine, 1.0);
}

}  // namespace

TEST(SimulationFields, MatricesAndCostAsConstructed) {
    DistanceMatrix coarse = uniform(4, 3.0);
    coarse[1][2] = coarse[2][1] = 5.5;
    const Simulation sim = simulation_of(coarse, uniform(20, 2.0));
    EXPECT_TRUE(sim.target_distances == coarse);
    EXPECT_EQ(sim.target_distances[1][2], 5.5);
    EXPECT_TRUE(sim.fine_target_distances == uniform(20, 2.0));
    EXPECT_EQ(sim.bead_count, 4);
    EXPECT_EQ(sim.fine_bead_count, 20);
    const double cost = sim.current_cost;
    EXPECT_EQ(cost, 0.0);
}
