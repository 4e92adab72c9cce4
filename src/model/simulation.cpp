#include "model/simulation.h"

#include <utility>

Simulation::Simulation(int lattice_size, int bead_count, double min_distance, double max_init_bond,
                       DistanceMatrix target_distances, double temperature, double rho, double theta1,
                       double mu1, double mu2, double tau, double beta, double delta0, double d0, double phi,
                       double move_bond_limit, int fine_bead_count, DistanceMatrix fine_target_distances,
                       double expansion_index)
    : lattice_size(lattice_size),
      bead_count(bead_count),
      fine_bead_count(fine_bead_count),
      delta0(delta0),
      theta1(theta1),
      mu1(mu1),
      mu2(mu2),
      rho(rho),
      beta(beta),
      phi(phi),
      d0(d0),
      tau(tau),
      expansion_index(expansion_index),
      move_bond_limit(move_bond_limit),
      min_distance(min_distance),
      max_init_bond(max_init_bond),
      temperature(temperature),
      target_distances(share_targets(std::move(target_distances))),
      fine_target_distances(share_targets(std::move(fine_target_distances))) {}

void Simulation::seed_generator(std::uint32_t new_seed) {
    seed = new_seed;
    generator.seed(new_seed);
}

void Simulation::exclude_volume(double radius) {
    chain_exclusion.reset(radius, chain);
    fine_exclusion.reset(radius, fine_chain);
}
