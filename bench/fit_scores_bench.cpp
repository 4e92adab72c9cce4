// Scoring a fit at 8,000 beads (32 million restrained pairs), whose target is at most 5 s, also
// with the measured and the filled pairs apart, and drawing the picture of such a chain.
// The chain is a random walk off the lattice, as a fine chain is, so that distances seldom
// tie and the rank sort sees as many distinct keys as it can.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <sstream>
#include <vector>

#include "chromlat/output/png_writer.h"
#include "chromlat/scoring/fit_scores.h"

namespace {

struct Fixture {
    Double_list chain;
    DistanceMatrix targets;
};

const Fixture& fixture_of(int beads) {
    static Fixture fixture;
    if (static_cast<int>(fixture.chain.xs.size()) == beads) return fixture;
    fixture = Fixture{};
    std::mt19937 generator(7);
    std::normal_distribution<double> step(0.0, 1.5);
    double x = 0, y = 0, z = 0;
    for (int k = 0; k < beads; ++k) {
        fixture.chain.append_node(x, y, z);
        x += step(generator);
        y += step(generator);
        z += step(generator);
    }
    std::lognormal_distribution<double> noise(0.0, 0.2);
    fixture.targets.assign(beads, std::vector<double>(beads, 0.0));
    const Double_list& c = fixture.chain;
    for (int i = 0; i < beads; ++i)
        for (int j = i + 1; j < beads; ++j) {
            double d = std::hypot(c.xs[i] - c.xs[j], c.ys[i] - c.ys[j], c.zs[i] - c.zs[j]);
            fixture.targets[i][j] = fixture.targets[j][i] = d * noise(generator);
        }
    return fixture;
}

void BM_score_fit(benchmark::State& state) {
    const Fixture& f = fixture_of(static_cast<int>(state.range(0)));
    Fit_scores scores{};
    for (auto _ : state) benchmark::DoNotOptimize(scores = score_fit(f.chain, f.targets));
    state.counters["pairs"] = static_cast<double>(scores.restrained_pairs);
    state.counters["spearman"] = scores.spearman;
}

// The same with a record of which pairs are measured (every other one): the measured and the filled
// pairs are scored apart besides all of them.
void BM_score_fit_measured_and_filled(benchmark::State& state) {
    const Fixture& f = fixture_of(static_cast<int>(state.range(0)));
    Measured_pairs measured = no_measured_pairs(f.chain.size());
    for (std::size_t i = 0; i < f.chain.size(); ++i)
        for (std::size_t j = i + 1; j < f.chain.size(); ++j) set_measured(measured, i, j, (i + j) % 2 == 0);
    Fit_scores scores{};
    for (auto _ : state) benchmark::DoNotOptimize(scores = score_fit(f.chain, f.targets, &measured));
    state.counters["measured_pairs"] = static_cast<double>(scores.measured.pairs);
}

void BM_per_bead_fit_error(benchmark::State& state) {
    const Fixture& f = fixture_of(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(per_bead_fit_error(f.chain, f.targets));
}

void BM_write_png(benchmark::State& state) {
    const Fixture& f = fixture_of(static_cast<int>(state.range(0)));
    const Target_block block{DistanceMatrix(f.targets)};
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::ostringstream out;
        write_png(out, f.chain, block, 0.9);
        bytes = out.str().size();
    }
    state.counters["png_bytes"] = static_cast<double>(bytes);
}

BENCHMARK(BM_score_fit)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_score_fit_measured_and_filled)
    ->Arg(2000)
    ->Arg(8000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK(BM_per_bead_fit_error)->Arg(8000)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_write_png)->Arg(8000)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
