// Two-stage model quality with and without refinement, on simulated polymers of known
// coordinates: a self-avoiding lattice walk of M beads gives the exact high-resolution
// targets; the noisy case multiplies each pair's target by exp(0.2 g), g standard normal.
// The coarse targets are every tenth bead's targets divided by 10 x -e, the scale the
// expansion multiplies the coarse chain by. One coarse annealing per case is expanded and
// finished both ways, so the two rows of a case start from the same coarse chain.
//
// Scores against the true distances: Spearman of pairs at most 10 beads apart (local) and
// of all pairs (global); against the given targets: the share of consecutive beads within
// 1.5x of their target. Times: the whole run, coarse annealing included.
// Usage: refinement_bench [--window W] [--sweeps S] [--start T] [--end T] [--factor F] [--bond B] [--seed S]
// [M ...] (default: the refinement's own settings, seed 12345, M = 1000 and 5000)
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "chromlat/driver/options.h"
#include "chromlat/driver/setup.h"
#include "chromlat/engine/cooling.h"
#include "chromlat/engine/fine_tuning.h"
#include "chromlat/engine/refinement.h"
#include "chromlat/expansion/expand_list.h"
#include "chromlat/scoring/rank_correlation.h"
#include "support/lattice_walk.h"

namespace {

constexpr double noise_sigma = 0.2;
constexpr std::uint32_t walk_seed = 20240601u;

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

DistanceMatrix with_noise(const DistanceMatrix& exact, std::uint32_t seed) {
    DistanceMatrix noisy = exact;
    std::mt19937 generator(seed);
    std::normal_distribution<double> normal(0.0, 1.0);
    for (std::size_t i = 0; i < noisy.size(); ++i)
        for (std::size_t j = i + 1; j < noisy.size(); ++j)
            noisy[i][j] = noisy[j][i] = exact[i][j] * std::exp(noise_sigma * normal(generator));
    return noisy;
}

DistanceMatrix coarse_targets(const DistanceMatrix& fine, double expansion_index) {
    const std::size_t beads = (fine.size() + 9) / 10;
    DistanceMatrix coarse(beads, std::vector<double>(beads, 0.0));
    for (std::size_t i = 0; i < beads; ++i)
        for (std::size_t j = 0; j < beads; ++j)
            coarse[i][j] = fine[10 * i][10 * j] / (10.0 * expansion_index);
    return coarse;
}

struct Quality {
    double local_spearman;
    double global_spearman;
    double bonds_within;  // share of consecutive beads within 1.5x of their target
};

Quality score(const Double_list& chain, const DistanceMatrix& truth, const DistanceMatrix& given) {
    std::vector<Distance_pair> local, global;
    global.reserve(chain.xs.size() * (chain.xs.size() - 1) / 2);
    int bonds_within = 0;
    for (std::size_t i = 0; i < chain.xs.size(); ++i)
        for (std::size_t j = i + 1; j < chain.xs.size(); ++j) {
            const double d = std::sqrt(squared_distance(chain.xs[i] - chain.xs[j], chain.ys[i] - chain.ys[j],
                                                        chain.zs[i] - chain.zs[j]));
            global.push_back({d, truth[i][j]});
            if (j - i <= 10) local.push_back({d, truth[i][j]});
            if (j == i + 1) bonds_within += d <= 1.5 * given[i][j] && d >= given[i][j] / 1.5;
        }
    return Quality{spearman_of(local), spearman_of(global),
                   static_cast<double>(bonds_within) / static_cast<double>(chain.xs.size() - 1)};
}

void run_case(int fine_beads, bool noisy, const Refinement_settings& settings, std::uint32_t run_seed) {
    const lattice_walk walk = lattice_walk::make(fine_beads, walk_seed);
    const DistanceMatrix truth = walk.distances();
    const DistanceMatrix given = noisy ? with_noise(truth, walk_seed + 1) : truth;
    Options options;
    set_default_options(options);
    options.resolution = 0.05;
    Simulation coarse_run =
        build_simulation(options, coarse_targets(given, options.expansion_index), DistanceMatrix(given));
    std::ostringstream console;
    seed_run(coarse_run, run_seed, console);
    auto start = std::chrono::steady_clock::now();
    anneal_coarse_chain(coarse_run, options.cost, console);
    const double coarse_seconds = seconds_since(start);

    for (bool refine : {false, true}) {
        Simulation run = coarse_run;
        start = std::chrono::steady_clock::now();
        expand_coarse_chain(run, options.resolution, console);
        if (refine) {
            refine_fine_chain(run, settings, console);
        } else {
            fine_tune(run, options.fine_temperature, console);
        }
        const double fine_seconds = seconds_since(start);
        const Quality quality = score(run.fine_chain, truth, given);
        std::printf("%6d %-6s %-8s %10.3f %10.3f %10.3f %9.1f %9.1f\n", fine_beads, noisy ? "noisy" : "exact",
                    refine ? "-refine" : "default", quality.local_spearman, quality.global_spearman,
                    quality.bonds_within, coarse_seconds, coarse_seconds + fine_seconds);
        std::fflush(stdout);
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<int> sizes;
    Refinement_settings settings;
    std::uint32_t run_seed = 12345u;
    for (int k = 1; k < argc; ++k) {
        const std::string arg = argv[k];
        if (k + 1 < argc && arg == "--window")
            settings.window = std::atoi(argv[++k]);
        else if (k + 1 < argc && arg == "--sweeps")
            settings.sweeps_per_level = std::atoi(argv[++k]);
        else if (k + 1 < argc && arg == "--start")
            settings.start_temperature = std::atof(argv[++k]);
        else if (k + 1 < argc && arg == "--end")
            settings.end_temperature = std::atof(argv[++k]);
        else if (k + 1 < argc && arg == "--seed")
            run_seed = static_cast<std::uint32_t>(std::atol(argv[++k]));
        else if (k + 1 < argc && arg == "--bond")
            settings.bond_weight = std::atof(argv[++k]);
        else if (k + 1 < argc && arg == "--factor")
            settings.cooling_factor = std::atof(argv[++k]);
        else
            sizes.push_back(std::atoi(argv[k]));
    }
    if (sizes.empty()) sizes = {1000, 5000};
    std::printf(
        "two-stage quality, seed %u; refinement: window %d, %d moves per bead per level, T %g to %g"
        " by %g, bond weight %g\n",
        run_seed, settings.window, settings.sweeps_per_level, settings.start_temperature,
        settings.end_temperature, settings.cooling_factor, settings.bond_weight);
    std::printf("%6s %-6s %-8s %10s %10s %10s %9s %9s\n", "M", "target", "finish", "local rho", "global rho",
                "bonds<1.5x", "coarse s", "total s");
    for (int fine_beads : sizes)
        for (bool noisy : {false, true}) run_case(fine_beads, noisy, settings, run_seed);
    return 0;
}
