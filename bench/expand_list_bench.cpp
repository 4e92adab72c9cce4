/*
 * Times expand_list at three sizes, each with ten fine beads per coarse bead. A case builds one
 * Simulation around a synthetic coarse walk, then reseeds its generator and expands again in every
 * iteration. What the expansion prints to std::cout is captured in a string, whose last line
 * supplies the fallbacks counter.
 */
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "chromlat/model/simulation.h"
#include "support/test_simulation.h"

namespace {

// A self-avoiding lattice walk with the bond lengths of an initial chain, standing in for an
// annealed coarse chain.
Double_list coarse_walk(int beads, std::uint32_t seed) {
    static const std::array<std::array<int, 3>, 6> axes = {
        {{2, 0, 0}, {-2, 0, 0}, {0, 2, 0}, {0, -2, 0}, {0, 0, 2}, {0, 0, -2}}};
    std::mt19937 random(seed);
    std::vector<std::array<double, 3>> placed = {{250, 250, 250}};
    while (static_cast<int>(placed.size()) < beads) {
        auto last = placed.back();
        const auto& step = axes[random() % axes.size()];
        // Only x and y get an extra -1, 0 or 1. The step {2, 0, 0} with draws 0 and 2 moves by (1,
        // 1, 0), a length of 1.41, which the distance check below rejects; the loop then draws
        // again from the same last bead.
        std::array<double, 3> next = {last[0] + step[0] + static_cast<int>(random() % 3) - 1,
                                      last[1] + step[1] + static_cast<int>(random() % 3) - 1,
                                      last[2] + step[2]};
        bool free = true;
        for (const auto& p : placed) {
            double dx = p[0] - next[0], dy = p[1] - next[1], dz = p[2] - next[2];
            free = free && std::sqrt(dx * dx + dy * dy + dz * dz) >= 2.0;
        }
        if (free) placed.push_back(next);
    }
    Double_list chain;
    for (const auto& p : placed) chain.append_node(p[0], p[1], p[2]);
    return chain;
}

Simulation expansion_case(int coarse_beads, int fine_beads) {
    Simulation sim = make_test_simulation({.bead_count = coarse_beads,
                                           .temperature = 0.1,
                                           .move_bond_limit = 3.2,
                                           .fine_bead_count = fine_beads,
                                           .expansion_index = 0.18});
    sim.chain = coarse_walk(coarse_beads, 17);
    return sim;
}

void BM_expand_list(benchmark::State& state) {
    Simulation sim = expansion_case(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    std::ostringstream sink;
    std::streambuf* console = std::cout.rdbuf(sink.rdbuf());
    for (auto _ : state) {
        // The same seed makes every iteration start from the same generator state, so the timings
        // compare like with like.
        sim.seed_generator(5);
        // Emptied each time so that after the loop it holds the last expansion's text alone.
        sink.str("");
        sim.expand_list(0.05, std::cout);
        benchmark::DoNotOptimize(sim.fine_chain.xs.data());
    }
    // The stream must get its own buffer back before sink is destroyed, or std::cout would write
    // through a dangling pointer.
    std::cout.rdbuf(console);
    // Starting at size - 2 skips the final newline: in "a\n12\n" the search starts at 3, finds the
    // newline at 1 and leaves "12\n". With no earlier newline, npos + 1 wraps to 0 and the whole
    // text is taken.
    std::string summary = sink.str().substr(sink.str().rfind('\n', sink.str().size() - 2) + 1);
    state.counters["fallbacks"] = std::stoi(summary);
    state.counters["beads"] = sim.fine_chain.count;
    state.SetItemsProcessed(state.iterations() * sim.fine_chain.count);
}

}  // namespace

BENCHMARK(BM_expand_list)
    ->Args({100, 1000})
    ->Args({200, 2000})
    ->Args({400, 4000})
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
