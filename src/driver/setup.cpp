#include "driver/setup.h"

#include <chrono>
#include <exception>
#include <random>
#include <utility>

Simulation build_simulation(const Options& options, DistanceMatrix coarse, DistanceMatrix fine) {
    const int bead_count = static_cast<int>(coarse.size());
    const int fine_bead_count = static_cast<int>(fine.size());
    return Simulation(5 * bead_count, bead_count, 2.0, 3.1622776601683795, std::move(coarse),
                      options.temperature, options.rho, options.theta1, options.mu1, options.mu2, options.tau,
                      options.beta, options.delta0, static_cast<double>(options.d0), options.phi,
                      options.move_bond_limit, fine_bead_count, std::move(fine), options.expansion_index);
}

std::uint32_t choose_seed(const Options& options) {
    if (options.seed.value) return *options.seed.value;
    try {
        std::random_device device;
        return static_cast<std::uint32_t>(device());
    } catch (const std::exception&) {
        auto ticks = std::chrono::system_clock::now().time_since_epoch().count();
        return static_cast<std::uint32_t>(static_cast<unsigned long long>(ticks) ^
                                          (static_cast<unsigned long long>(ticks) >> 32));
    }
}

void seed_run(Simulation& simulation, std::uint32_t seed, std::ostream& out) {
    simulation.seed_generator(seed);
    out << "Random seed: " << seed << std::endl;
}
