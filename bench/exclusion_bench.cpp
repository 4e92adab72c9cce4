// Cost of excluded volume per Monte Carlo step (cost mode 0, the coarse chain) at N = 1,000:
// the same chain and targets stepped without a radius and with radii 1 and 2, in short turns
// taken in rotation, so that load from other processes hits every variant alike.
// Every turn runs in one simulation, the variant's chain, grid and generator moved in before
// and out after: where the engine's arrays lie changes its step by up to a fifth from one
// allocation to another, and this way all variants step with the same arrays and differ only
// by their grid. Prints the best ns per step of each variant and the median, over rounds, of
// its turn's time over the first variant's turn of the same round, the steadier figure.
// Usage: exclusion_bench [beads] [rounds] [radius...]   (default 1000 beads, 61 rounds, radii
// 0 1 2; one radius alone serves a profiler)
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <utility>
#include <vector>

#include "chromlat/engine/cost_kernels.h"
#include "chromlat/model/simulation.h"
#include "support/test_simulation.h"

namespace {

constexpr long steps_per_turn = 20000;

std::unique_ptr<Simulation> make_simulation(int beads, const DistanceMatrix& targets) {
    auto simulation = std::make_unique<Simulation>(
        make_run_simulation({.bead_count = beads, .targets = targets, .temperature = 1e-4}));
    simulation->seed_generator(5);
    while (!simulation->rand_initialize(std::cout)) {
    }
    return simulation;
}

// What a variant carries from turn to turn.
struct Variant {
    double radius = 0.0;
    std::unique_ptr<Simulation> state;
    double best_ns = INFINITY;
    double last_ns = 0.0;
    std::vector<double> ratios;  // per round, to the first variant
    long kept = 0;
    long steps = 0;
    long long exact = 0;  // steps that computed both costs
};

// Coordinates are set in place, so that the arrays of `to` stay where they are.
void copy_chain(const Double_list& from, Double_list& to) {
    for (std::size_t k = 0; k < from.size(); ++k) to.move_bead(k, from.xs[k], from.ys[k], from.zs[k]);
}

void exchange_state(Variant& variant, Simulation& stepping, bool into_stepping) {
    Simulation& state = *variant.state;
    if (into_stepping) {
        copy_chain(state.chain, stepping.chain);
        stepping.generator = state.generator;
    } else {
        copy_chain(stepping.chain, state.chain);
        state.generator = stepping.generator;
    }
    std::swap(stepping.chain_exclusion, state.chain_exclusion);
}

void run_turn(Variant& variant, Simulation& stepping) {
    exchange_state(variant, stepping, true);
    const long long exact_before = stepping.step_counts.exact;
    const auto start = std::chrono::steady_clock::now();
    long kept = 0;
    for (long step = 0; step < steps_per_turn; ++step) kept += stepping.simulate_once(0, 0);
    const std::chrono::duration<double, std::nano> spent = std::chrono::steady_clock::now() - start;
    exchange_state(variant, stepping, false);
    variant.last_ns = spent.count() / steps_per_turn;
    variant.best_ns = std::min(variant.best_ns, variant.last_ns);
    variant.kept += kept;
    variant.steps += steps_per_turn;
    variant.exact += stepping.step_counts.exact - exact_before;
}

double median(std::vector<double> values) {
    if (values.empty()) return NAN;
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const int beads = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 61;
    std::vector<double> radii;
    for (int k = 3; k < argc; ++k) radii.push_back(std::atof(argv[k]));
    if (radii.empty()) radii = {0.0, 1.0, 2.0};
    const DistanceMatrix targets = placed_chain_distances(beads, 11);
    const std::unique_ptr<Simulation> stepping = make_simulation(beads, targets);
    std::vector<Variant> variants;
    for (double radius : radii) {
        Variant variant;
        variant.radius = radius;
        variant.state = make_simulation(beads, targets);
        variant.state->exclude_volume(radius);
        variants.push_back(std::move(variant));
    }
    for (Variant& variant : variants) run_turn(variant, *stepping);  // warm-up, not counted
    for (Variant& variant : variants) variant.best_ns = INFINITY;
    // Each round starts with another variant, so that none always follows the same one.
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t k = 0; k < variants.size(); ++k)
            run_turn(variants[(round + k) % variants.size()], *stepping);
        for (Variant& variant : variants)
            variant.ratios.push_back(variant.last_ns / variants.front().last_ns);
    }

    std::printf("excluded volume, N = %d, cost kernels %s, %d rounds of turns of %ld steps\n", beads,
                selected_cost_kernels().name, rounds, steps_per_turn);
    std::printf("%10s %12s %12s %14s %10s %10s\n", "-exclude", "ns/step", "best vs 1st", "median vs 1st",
                "kept", "exact");
    for (const Variant& variant : variants)
        std::printf("%10g %12.1f %12.3f %14.3f %10.3f %10.4f\n", variant.radius, variant.best_ns,
                    variant.best_ns / variants.front().best_ns, median(variant.ratios),
                    static_cast<double>(variant.kept) / static_cast<double>(variant.steps),
                    static_cast<double>(variant.exact) / static_cast<double>(variant.steps));
    return 0;
}
