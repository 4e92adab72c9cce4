/*
 * Translates the options into what the engine works with: a Simulation on its targets, the
 * refinement's settings and a seed. Both build_simulation overloads end in the shared one, so the
 * settings are mapped in one place. prepare_run calls choose_seed once, while anneal_structure
 * builds and seeds a simulation for each run before its chain moves.
 */
#include "chromlat/driver/setup.h"

#include <chrono>
#include <exception>
#include <random>
#include <utility>

Simulation build_simulation(const Options& options, DistanceMatrix coarse, DistanceMatrix fine) {
    // share_targets changes the argument types, so this call picks the shared overload and not
    // itself.
    return build_simulation(options, share_targets(std::move(coarse)), share_targets(std::move(fine)));
}

Simulation build_simulation(const Options& options, Shared_targets coarse, Shared_targets fine) {
    // The coarse size is read here, before the pointer is moved into the simulation below, so
    // coarse must not be null. The edge grows with the chain: 100 coarse beads get 100 times
    // lattice_edge_per_bead.
    const Simulation_settings settings{
        .lattice_size = lattice_edge_per_bead * static_cast<int>(coarse->size()),
        .temperature = options.temperature,
        .rho = options.rho,
        .theta1 = options.theta1,
        .mu1 = options.mu1,
        .mu2 = options.mu2,
        .tau = options.tau,
        .beta = options.beta,
        .delta0 = options.delta0,
        .d0 = static_cast<double>(options.d0),
        .phi = options.phi,
        .move_bond_limit = options.move_bond_limit,
        .expansion_index = options.expansion_index};
    Simulation simulation(settings, std::move(coarse), std::move(fine));
    simulation.exclude_volume(options.exclude);
    return simulation;
}

Refinement_settings refinement_settings(const Options& options) {
    Refinement_settings settings;
    settings.window = options.refine_window;
    settings.sweeps_per_level = options.refine_sweeps;
    settings.start_temperature = options.refine_t0;
    return settings;
}

std::uint32_t choose_seed(const Options& options) {
    // Tests whether a seed was given, not its value, so a seed of 0 is honoured.
    if (options.seed.value) return *options.seed.value;
    try {
        // Both opening the device and drawing from it can throw, so both stand inside the try.
        std::random_device device;
        return static_cast<std::uint32_t>(device());
    } catch (const std::exception&) {
        auto ticks = std::chrono::system_clock::now().time_since_epoch().count();
        // Folds the upper half of the tick count into the lower, so that both halves shape the 32
        // bits kept: an upper half of 1 and a lower half of 2 give 3.
        return static_cast<std::uint32_t>(static_cast<unsigned long long>(ticks) ^
                                          (static_cast<unsigned long long>(ticks) >> 32));
    }
}

void seed_run(Simulation& simulation, std::uint32_t seed, std::ostream& out) {
    simulation.seed_generator(seed);
    out << "Random seed: " << seed << std::endl;
}
