// Cost of one Monte Carlo step (cost mode 0) against a plain scalar evaluation of one
// bead's one-bead cost over the same number of contiguous beads. Run without arguments for
// the summary table; Google Benchmark options (--benchmark_filter=...) work as usual.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "engine/cost_kernels.h"
#include "model/simulation.h"
#include "support/test_simulation.h"

namespace {

// Best time per call by bead count, over the repetitions of a run (--benchmark_repetitions).
std::map<int, double> baseline_ns;  // one scalar one-bead cost
std::map<int, double> step_ns;      // one simulate_once

void record(std::map<int, double>& best, int beads, double ns) {
    auto found = best.find(beads);
    if (found == best.end() || ns < found->second) best[beads] = ns;
}

std::unique_ptr<Simulation> make_simulation(int beads, DistanceMatrix targets) {
    return std::make_unique<Simulation>(
        make_test_simulation({.bead_count = beads, .targets = std::move(targets), .temperature = 1e-4}));
}

__attribute__((noinline)) double scalar_one_bead_cost(const std::vector<double>& xs,
                                                      const std::vector<double>& ys,
                                                      const std::vector<double>& zs,
                                                      const std::vector<double>& row, std::size_t self) {
    double sum = 0.0;
    for (std::size_t j = 0; j < xs.size(); ++j) {
        if (j == self) continue;
        const double dx = xs[j] - xs[self];
        const double dy = ys[j] - ys[self];
        const double dz = zs[j] - zs[self];
        const double d = std::sqrt(dx * dx + dy * dy + dz * dz);
        sum += (0.0001 * (d - row[j])) * (d - row[j]) / (row[j] * row[j]);
    }
    return sum;
}

double elapsed_ns(std::chrono::steady_clock::time_point start, benchmark::State& state) {
    const std::chrono::duration<double, std::nano> spent = std::chrono::steady_clock::now() - start;
    return spent.count() / static_cast<double>(state.iterations());
}

void BM_one_bead_cost_baseline(benchmark::State& state) {
    const int beads = static_cast<int>(state.range(0));
    std::mt19937 generator(3);
    std::vector<double> xs(beads), ys(beads), zs(beads), row(beads);
    for (int j = 0; j < beads; ++j) {
        xs[j] = generator() % (5 * beads);
        ys[j] = generator() % (5 * beads);
        zs[j] = generator() % (5 * beads);
        row[j] = 1.0 + generator() % 100;
    }
    std::size_t self = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        benchmark::DoNotOptimize(scalar_one_bead_cost(xs, ys, zs, row, self));
        self = (self + 7) % beads;
    }
    const double ns = elapsed_ns(start, state);
    record(baseline_ns, beads, ns);
    state.counters["ns_per_bead"] = ns / beads;
}

void BM_simulate_once(benchmark::State& state) {
    const int beads = static_cast<int>(state.range(0));
    std::unique_ptr<Simulation> simulation = make_simulation(beads, placed_chain_distances(beads, 11));
    simulation->seed_generator(5);
    while (!simulation->rand_initialize(std::cout)) {
    }
    long kept = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) kept += simulation->simulate_once(0, 0);
    const double ns = elapsed_ns(start, state);
    record(step_ns, beads, ns);
    state.counters["ns_per_bead"] = ns / beads;
    state.counters["kept"] = static_cast<double>(kept) / static_cast<double>(state.iterations());
    if (baseline_ns.count(beads) != 0) state.counters["vs_baseline"] = ns / baseline_ns[beads];
}

BENCHMARK(BM_one_bead_cost_baseline)->Arg(250)->Arg(1000)->Arg(4000);
BENCHMARK(BM_simulate_once)->Arg(250)->Arg(1000)->Arg(4000)->Unit(benchmark::kMicrosecond);

void print_summary() {
    std::printf("\ncost kernels: %s; best of the repetitions\n", selected_cost_kernels().name);
    std::printf("%8s %14s %14s %12s %14s\n", "beads", "step ns", "baseline ns", "step/base", "step ns/bead");
    for (const auto& [beads, step] : step_ns) {
        const double base = baseline_ns.count(beads) != 0 ? baseline_ns[beads] : NAN;
        std::printf("%8d %14.1f %14.1f %12.3f %14.3f\n", beads, step, base, step / base, step / beads);
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    print_summary();
    return 0;
}
