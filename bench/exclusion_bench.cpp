// Cost of excluded volume per Monte Carlo step (cost mode 0, the coarse chain) at N = 1,000:
// the same chain and targets stepped without a radius and with radii 1 and 2, in turns, so
// that load from other processes hits every variant alike. Prints the best ns per step of
// each variant and its ratio to the step without a radius.
// Usage: exclusion_bench [beads] [rounds]   (default 1000 beads, 21 rounds)
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <vector>

#include "engine/cost_kernels.h"
#include "model/simulation.h"
#include "support/test_simulation.h"

namespace {

constexpr long steps_per_turn = 50000;

std::unique_ptr<Simulation> make_simulation(int beads, DistanceMatrix targets) {
    return std::make_unique<Simulation>(
        make_test_simulation({.bead_count = beads, .targets = std::move(targets), .temperature = 1e-4}));
}

struct Variant {
    double radius;
    std::unique_ptr<Simulation> simulation;
    double best_ns = INFINITY;
    long kept = 0;
    long steps = 0;
};

void run_turn(Variant& variant) {
    Simulation& simulation = *variant.simulation;
    const auto start = std::chrono::steady_clock::now();
    long kept = 0;
    for (long step = 0; step < steps_per_turn; ++step) kept += simulation.simulate_once(0, 0);
    const std::chrono::duration<double, std::nano> spent = std::chrono::steady_clock::now() - start;
    variant.best_ns = std::min(variant.best_ns, spent.count() / steps_per_turn);
    variant.kept += kept;
    variant.steps += steps_per_turn;
}

}  // namespace

int main(int argc, char** argv) {
    const int beads = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 21;
    const DistanceMatrix targets = placed_chain_distances(beads, 11);
    std::vector<Variant> variants;
    for (double radius : {0.0, 1.0, 2.0}) {
        Variant variant{radius, make_simulation(beads, targets)};
        variant.simulation->seed_generator(5);
        variant.simulation->exclude_volume(radius);
        while (!variant.simulation->rand_initialize(std::cout)) {
        }
        variants.push_back(std::move(variant));
    }
    for (Variant& variant : variants) run_turn(variant);  // warm-up, not counted
    for (Variant& variant : variants) variant.best_ns = INFINITY;
    // Each round starts with another variant, so that none always follows the same one.
    for (int round = 0; round < rounds; ++round)
        for (std::size_t k = 0; k < variants.size(); ++k) run_turn(variants[(round + k) % variants.size()]);

    std::printf("excluded volume, N = %d, cost kernels %s, best of %d turns of %ld steps\n", beads,
                selected_cost_kernels().name, rounds, steps_per_turn);
    std::printf("%10s %12s %12s %10s\n", "-exclude", "ns/step", "vs off", "kept");
    for (const Variant& variant : variants)
        std::printf("%10g %12.1f %12.3f %10.3f\n", variant.radius, variant.best_ns,
                    variant.best_ns / variants.front().best_ns,
                    static_cast<double>(variant.kept) / static_cast<double>(variant.steps));
    return 0;
}
