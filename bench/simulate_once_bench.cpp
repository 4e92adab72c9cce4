// Cost of one Monte Carlo step (cost mode 0), with every step computing both costs exactly and
// with steps deciding from the estimated cost change where it settles the decision, against a
// plain scalar evaluation of one bead's one-bead cost over the same number of contiguous beads.
// The steps are those of the program's runs (a shared block, the cost computed on demand); the
// "held" column times the estimated steps of a Simulation that holds its own matrices, as a
// library caller's does (the drawn bead's row compared with its matrix, the cost computed).
// Both kinds of step replay the same seed and must make the same moves; the summary says how
// many steps the estimate left to the exact costs. Run without arguments for the summary table;
// Google Benchmark options (--benchmark_filter=..., --benchmark_repetitions=...) work as usual.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <map>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "chromlat/engine/cost_change_estimate.h"
#include "chromlat/engine/cost_kernels.h"
#include "chromlat/model/simulation.h"
#include "support/test_simulation.h"

namespace {

// Best time per call by bead count, over the repetitions of a run (--benchmark_repetitions).
std::map<int, double> baseline_ns;    // one scalar one-bead cost
std::map<int, double> exact_ns;       // one simulate_once computing both costs
std::map<int, double> estimated_ns;   // one simulate_once deciding from the estimate where it can
std::map<int, double> held_ns;        // the same in a Simulation that holds its matrices
std::map<int, double> open_fraction;  // estimated steps that computed the exact costs
std::map<int, bool> same_moves;       // both kinds of step left the same chain
std::map<int, std::vector<double>> final_xs;

void record(std::map<int, double>& best, int beads, double ns) {
    auto found = best.find(beads);
    if (found == best.end() || ns < found->second) best[beads] = ns;
}

std::unique_ptr<Simulation> make_simulation(int beads, DistanceMatrix targets, bool held = false) {
    Test_simulation_setup setup{.bead_count = beads, .targets = std::move(targets), .temperature = 1e-4};
    return std::make_unique<Simulation>(held ? make_test_simulation(std::move(setup))
                                             : make_run_simulation(std::move(setup)));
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
    const bool exact = state.range(1) == 0;
    const bool held = state.range(2) == 1;
    std::unique_ptr<Simulation> simulation = make_simulation(beads, placed_chain_distances(beads, 11), held);
    simulation->seed_generator(5);
    while (!simulation->rand_initialize(std::cout)) {
    }
    simulation->exact_steps = exact;
    long kept = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) kept += simulation->simulate_once(0, 0);
    const double ns = elapsed_ns(start, state);
    record(exact ? exact_ns : held ? held_ns : estimated_ns, beads, ns);
    state.counters["ns_per_bead"] = ns / beads;
    state.counters["kept"] = static_cast<double>(kept) / static_cast<double>(state.iterations());
    if (baseline_ns.count(beads) != 0) state.counters["vs_baseline"] = ns / baseline_ns[beads];
    if (!exact && !held) {
        const Simulation::Step_counts& counts = simulation->step_counts;
        open_fraction[beads] =
            static_cast<double>(counts.exact) / static_cast<double>(counts.exact + counts.estimated);
        state.counters["open"] = open_fraction[beads];
    }
}

// One pass of each estimate kernel this processor runs over a lattice chain, the moving bead
// changing from call to call as the steps' beads do; state.range(1) indexes the kernels.
void BM_estimate_kernel(benchmark::State& state) {
    const int beads = static_cast<int>(state.range(0));
    const std::vector<Cost_change_kernels> kernels = supported_cost_change_kernels();
    if (static_cast<std::size_t>(state.range(1)) >= kernels.size()) {
        state.SkipWithError("no such kernel on this processor");
        return;
    }
    const Cost_change_kernels& chosen = kernels[static_cast<std::size_t>(state.range(1))];
    std::unique_ptr<Simulation> simulation = make_simulation(beads, placed_chain_distances(beads, 11));
    simulation->seed_generator(5);
    while (!simulation->rand_initialize(std::cout)) {
    }
    const Double_list& list = simulation->chain;
    const Target_block& targets = *simulation->target_block;
    std::size_t self = 0;
    double sum = 0.0;
    for (auto _ : state) {
        const Point site{list.xs[self] + 1.0, list.ys[self], list.zs[self] - 1.0};
        sum += estimate_cost_change(chosen, list, targets, self, static_cast<std::size_t>(beads), site).delta;
        self = (self + 7) % static_cast<std::size_t>(beads);
    }
    benchmark::DoNotOptimize(sum);
    state.SetLabel(chosen.name);
    state.counters["ns_per_bead"] =
        benchmark::Counter(static_cast<double>(beads),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The same number of steps of both kinds from the same seed must leave the same chain.
void check_same_moves(int beads, long steps) {
    std::vector<double> xs[2];
    for (int exact = 0; exact < 2; ++exact) {
        std::unique_ptr<Simulation> simulation = make_simulation(beads, placed_chain_distances(beads, 11));
        simulation->seed_generator(5);
        while (!simulation->rand_initialize(std::cout)) {
        }
        simulation->exact_steps = exact == 1;
        for (long n = 0; n < steps; ++n) simulation->simulate_once(0, 0);
        xs[exact] = simulation->chain.xs;
        xs[exact].insert(xs[exact].end(), simulation->chain.zs.begin(), simulation->chain.zs.end());
    }
    same_moves[beads] = xs[0] == xs[1];
}

BENCHMARK(BM_estimate_kernel)
    ->ArgsProduct({{400, 1000, 2500, 5000}, {0, 1, 2}})
    ->ArgNames({"beads", "kernel"})
    ->Unit(benchmark::kNanosecond);
BENCHMARK(BM_one_bead_cost_baseline)->Arg(250)->Arg(1000)->Arg(2500)->Arg(5000);
BENCHMARK(BM_simulate_once)
    ->Apply([](benchmark::internal::Benchmark* steps) {
        for (const int beads : {250, 1000, 2500, 5000})
            for (const auto& [estimated, held] : {std::pair{0, 0}, std::pair{1, 0}, std::pair{1, 1}})
                steps->Args({beads, estimated, held});
    })
    ->ArgNames({"beads", "estimated", "held"})
    ->Unit(benchmark::kMicrosecond);

void print_summary() {
    std::printf("\ncost kernels: %s, estimate: %s; best of the repetitions\n", selected_cost_kernels().name,
                selected_cost_change_kernels().name);
    std::printf("%8s %12s %14s %10s %10s %12s %12s %10s\n", "beads", "exact ns", "estimated ns", "ratio",
                "open", "baseline ns", "same moves", "held ns");
    for (const auto& [beads, exact] : exact_ns) {
        const double estimated = estimated_ns.count(beads) != 0 ? estimated_ns[beads] : NAN;
        const double base = baseline_ns.count(beads) != 0 ? baseline_ns[beads] : NAN;
        const double held = held_ns.count(beads) != 0 ? held_ns[beads] : NAN;
        check_same_moves(beads, 20000);
        std::printf("%8d %12.1f %14.1f %10.3f %10.5f %12.1f %12s %10.1f\n", beads, exact, estimated,
                    estimated / exact, open_fraction[beads], base, same_moves[beads] ? "yes" : "NO", held);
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
