/*
 * Builds a Simulation, keeps its target blocks in step with its matrices, and supplies the last
 * step's cost. Built on shared blocks, it reads those alone; built from matrices, it compares a
 * block with its matrix before use and replaces the block when they differ. A cost left pending by
 * a step is computed by last_cost from the chain as it then stands.
 */
#include "chromlat/model/simulation.h"

#include <utility>

// Both counts are read through the pointer parameters before these are moved into the members,
// which works because members are initialised in declaration order and the counts are declared
// first. Neither pointer may be null.
Simulation::Simulation(const Simulation_settings& settings, Shared_targets target_block,
                       Shared_targets fine_target_block)
    : lattice_size(settings.lattice_size),
      bead_count(static_cast<int>(target_block->size())),
      fine_bead_count(static_cast<int>(fine_target_block->size())),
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
      target_block(std::move(target_block)),
      fine_target_block(std::move(fine_target_block)),
      cost_on_demand(true) {}

Simulation::Simulation(int lattice_size, int bead_count, double min_distance, double max_init_bond,
                       DistanceMatrix target_distances, double temperature, double rho, double theta1,
                       double mu1, double mu2, double tau, double beta, double delta0, double d0, double phi,
                       double move_bond_limit, int fine_bead_count, DistanceMatrix fine_target_distances,
                       double expansion_index)
    : Simulation(Simulation_settings{lattice_size, min_distance, max_init_bond, temperature, rho, theta1, mu1,
                                     mu2, tau, beta, delta0, d0, phi, move_bond_limit, expansion_index},
                 share_targets(target_distances), share_targets(fine_target_distances)) {
    // The counts as given, which a caller may set apart from the matrices' sizes.
    this->bead_count = bead_count;
    this->fine_bead_count = fine_bead_count;
    // The blocks were built from copies in the delegated constructor, so the matrices are still
    // whole here and can be moved in.
    this->target_distances = std::move(target_distances);
    this->fine_target_distances = std::move(fine_target_distances);
    holds_matrices = true;
    cost_on_demand = false;
}

const Target_block& Simulation::targets_of(int stage) const {
    const bool fine = stage == fine_stage;
    Shared_targets& block = fine ? fine_target_block : target_block;
    const DistanceMatrix& matrix = fine ? fine_target_distances : target_distances;
    // Replaces the pointer, not the block's contents, so another holder of the old block still
    // sees its old targets. A reference returned by an earlier call stays valid only while
    // something still holds that block.
    if (holds_matrices && !holds_built_matrix(*block, matrix)) block = share_targets(matrix);
    return *block;
}

// Comparing one row keeps the check proportional to a row instead of the whole matrix. A change in
// another row stays unnoticed until a call for that row or a full comparison.
void Simulation::renew_block_for_row(int stage, std::size_t row, int bead_total) const {
    const bool fine = stage == fine_stage;
    const Target_block& block = fine ? *fine_target_block : *target_block;
    const DistanceMatrix& matrix = fine ? fine_target_distances : target_distances;
    // A negative count becomes 0 before the conversion, which would otherwise turn it into a huge
    // unsigned length.
    const std::size_t total = bead_total > 0 ? static_cast<std::size_t>(bead_total) : 0;
    // The step reads the row's first bead_total entries and compares the chain with the block's
    // shape; a row shorter than the chain reads the padding, whose length the longest row sets, so
    // then the whole matrix is compared.
    if (block.rows() == matrix.size() && row < matrix.size() && matrix[row].size() >= total &&
        holds_built_row(block, row, matrix[row]))
        return;
    targets_of(stage);
}

// The pending flag is cleared once the cost is stored, so further calls return the same number
// without another pass over the chain.
double Simulation::last_cost() {
    if (deferred_cost.pending) {
        current_cost = one_bead_cost_in_place(deferred_cost.stage, deferred_cost.index);
        deferred_cost.pending = false;
    }
    return current_cost;
}

void Simulation::seed_generator(std::uint32_t new_seed) {
    seed = new_seed;
    generator.seed(new_seed);
}

// Both grids are reset with the same radius, since exclusion_radius reports that of the coarse
// grid for both.
void Simulation::exclude_volume(double radius) {
    chain_exclusion.reset(radius, chain);
    fine_exclusion.reset(radius, fine_chain);
}
