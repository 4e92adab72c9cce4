#include "chromlat/model/simulation.h"

#include <utility>

Simulation::Simulation(const Simulation_settings& settings, Shared_targets target_distances,
                       Shared_targets fine_target_distances)
    : lattice_size(settings.lattice_size),
      bead_count(static_cast<int>(target_distances->size())),
      fine_bead_count(static_cast<int>(fine_target_distances->size())),
      delta0(settings.delta0),
      theta1(settings.theta1),
      mu1(settings.mu1),
      mu2(settings.mu2),
      rho(settings.rho),
      beta(settings.beta),
      phi(settings.phi),
      d0(settings.d0),
      tau(settings.tau),
      expansion_index(settings.expansion_index),
      move_bond_limit(settings.move_bond_limit),
      min_distance(settings.min_distance),
      max_init_bond(settings.max_init_bond),
      temperature(settings.temperature),
      target_distances(std::move(target_distances)),
      fine_target_distances(std::move(fine_target_distances)) {}

Simulation::Simulation(int lattice_size, int bead_count, double min_distance, double max_init_bond,
                       DistanceMatrix target_distances, double temperature, double rho, double theta1,
                       double mu1, double mu2, double tau, double beta, double delta0, double d0, double phi,
                       double move_bond_limit, int fine_bead_count, DistanceMatrix fine_target_distances,
                       double expansion_index)
    : Simulation(Simulation_settings{lattice_size, min_distance, max_init_bond, temperature, rho, theta1, mu1,
                                     mu2, tau, beta, delta0, d0, phi, move_bond_limit, expansion_index},
                 share_targets(std::move(target_distances)),
                 share_targets(std::move(fine_target_distances))) {
    // The counts as given, which a caller may set apart from the matrices' sizes.
    this->bead_count = bead_count;
    this->fine_bead_count = fine_bead_count;
}

void Simulation::seed_generator(std::uint32_t new_seed) {
    seed = new_seed;
    generator.seed(new_seed);
}

void Simulation::exclude_volume(double radius) {
    chain_exclusion.reset(radius, chain);
    fine_exclusion.reset(radius, fine_chain);
}
