// Steps of a fine chain beyond 8,192 beads, whose target block is too large to have kept the
// single-precision weights before: the same steps with exact and with estimated decisions from
// one state, in turns, must leave the same chain and generator. Prints their times, the ratio and
// the share of estimated steps that fell back. Usage: large_fine_chain_bench [beads] [steps]
// (default 9000 and 20000; the targets take beads^2 x 16 bytes).
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "chromlat/model/simulation.h"
#include "support/lattice_walk.h"
#include "support/test_simulation.h"

namespace {

// A fine chain off the lattice, half a unit beside a walk whose distances, shortened by 5 %,
// are its targets.
Simulation fine_chain_beside_a_walk(int beads) {
    const lattice_walk walk = lattice_walk::make(beads, 2026);
    Simulation simulation = make_run_simulation({.bead_count = 2,
                                                 .targets = DistanceMatrix{{0, 2}, {2, 0}},
                                                 .temperature = 0.1,
                                                 .fine_bead_count = beads,
                                                 .fine_targets = walk.distances(0.95)});
    simulation.chain.append_node(0, 0, 0);
    simulation.chain.append_node(2, 0, 0);
    for (int k = 0; k < beads; ++k)
        simulation.fine_chain.append_node(walk.xs[k] + 0.5, walk.ys[k], walk.zs[k]);
    simulation.seed_generator(7);
    return simulation;
}

double seconds_of(Simulation& simulation, long steps) {
    const auto start = std::chrono::steady_clock::now();
    for (long n = 0; n < steps; ++n) simulation.simulate_once(0, 2);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    const int beads = argc > 1 ? std::atoi(argv[1]) : 9000;
    const long steps = argc > 2 ? std::atol(argv[2]) : 20000;
    Simulation estimated = fine_chain_beside_a_walk(beads);
    Simulation exact = estimated;
    exact.exact_steps = true;
    double times[2] = {0.0, 0.0};
    bool same = true;
    for (int turn = 0; turn < 3; ++turn) {
        times[0] += seconds_of(estimated, steps);
        times[1] += seconds_of(exact, steps);
        same = same && estimated.fine_chain.xs == exact.fine_chain.xs &&
               estimated.fine_chain.ys == exact.fine_chain.ys &&
               estimated.fine_chain.zs == exact.fine_chain.zs && estimated.generator == exact.generator;
    }
    const Simulation::Step_counts& counts = estimated.step_counts;
    std::printf(
        "%d beads, %ld steps: estimated %.3f s, exact %.3f s, ratio %.3f, fell back %lld of %lld, "
        "same chain: %s\n",
        beads, 3 * steps, times[0], times[1], times[0] / times[1], counts.exact,
        counts.exact + counts.estimated, same ? "yes" : "NO");
    return same ? 0 : 1;
}
