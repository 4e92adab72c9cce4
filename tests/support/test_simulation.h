#pragma once

#include <optional>
#include <utility>

#include "model/distance_matrix.h"
#include "model/simulation.h"

// What tests and benchmarks choose of a Simulation. The placement limits are the program's;
// the stored parameters (rho, theta1, mu1, mu2, tau, beta, delta0, d0, phi) are 0, as no
// result depends on them.
struct Test_simulation_setup {
    int bead_count = 0;
    DistanceMatrix targets = {};
    double temperature = 1.0;
    double move_bond_limit = 8.0;  // lattice units
    int fine_bead_count = 0;
    DistanceMatrix fine_targets = {};
    double expansion_index = 1.0;
    std::optional<int> lattice_size = std::nullopt;  // unset: 5 x bead_count, as the program sets it
};

inline Simulation make_test_simulation(Test_simulation_setup setup) {
    const int lattice_size = setup.lattice_size.value_or(lattice_edge_per_bead * setup.bead_count);
    return Simulation(lattice_size, setup.bead_count, min_bead_spacing, max_bond_length,
                      std::move(setup.targets), setup.temperature, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                      setup.move_bond_limit, setup.fine_bead_count, std::move(setup.fine_targets),
                      setup.expansion_index);
}
