#pragma once

#include <cstdint>
#include <optional>
#include <sstream>
#include <utility>

#include "chromlat/engine/cost_kernels.h"
#include "chromlat/model/distance_matrix.h"
#include "chromlat/model/simulation.h"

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

// The same Simulation as the program's runs hold it: on shared blocks, with the matrices left
// empty and the costs computed on demand.
inline Simulation make_run_simulation(Test_simulation_setup setup) {
    Simulation_settings settings;
    settings.lattice_size = setup.lattice_size.value_or(lattice_edge_per_bead * setup.bead_count);
    settings.temperature = setup.temperature;
    settings.move_bond_limit = setup.move_bond_limit;
    settings.expansion_index = setup.expansion_index;
    Simulation simulation(settings, share_targets(std::move(setup.targets)),
                          share_targets(std::move(setup.fine_targets)));
    simulation.bead_count = setup.bead_count;
    simulation.fine_bead_count = setup.fine_bead_count;
    return simulation;
}

// The exact distances of a chain of beads that rand_initialize places with seed: targets that
// a chain can meet exactly.
inline DistanceMatrix placed_chain_distances(int beads, std::uint32_t seed) {
    Simulation source = make_test_simulation({.bead_count = beads});
    source.seed_generator(seed);
    std::ostringstream retries;
    while (!source.rand_initialize(retries)) {
    }
    const Double_list& chain = source.chain;
    DistanceMatrix distances(beads, std::vector<double>(beads, 0.0));
    for (int i = 0; i < beads; ++i)
        for (int j = 0; j < beads; ++j)
            distances[i][j] = bead_distance(chain.point(i), chain.xs[j], chain.ys[j], chain.zs[j]);
    return distances;
}
