// One two-stage run on synthetic exact-distance matrices of a known lattice walk: 100 coarse
// beads (every tenth bead of the walk) expanded to 1000 fine beads. Prints the wall time of
// each phase and the expansion's fallback count. Each phase runs once, so this is a plain
// program rather than a Google Benchmark. Usage: two_stage_bench [seed]   (default 12345)
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <utility>

#include "chromlat/driver/options.h"
#include "chromlat/driver/setup.h"
#include "chromlat/engine/cooling.h"
#include "chromlat/engine/fine_tuning.h"
#include "chromlat/expansion/expand_list.h"
#include "support/lattice_walk.h"

namespace {

// The walk has 1000 beads, and every_tenth picks the coarse ones from it, so the two matrices
// describe the same shape at two scales.
constexpr int fine_beads = 1000;

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct Expansion_report {
    // Stays -1 when the expansion prints no summary line, which keeps that case apart from a
    // reported count of 0.
    long fallback_beads = -1;  // F of the summary line
    int give_up_lines = 0;
};

// Both kinds of line contain "segments cannot be expanded"; only the summary also says "Usually
// this is OK". The summary's count is read from the start of the line, so a line opening with 12
// gives 12. A later summary would replace an earlier one, while the other lines add up.
Expansion_report read_expansion_lines(const std::string& console) {
    Expansion_report report;
    std::istringstream lines(console);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.find("segments cannot be expanded") == std::string::npos) continue;
        if (line.find("Usually this is OK") == std::string::npos) {
            ++report.give_up_lines;
        } else {
            report.fallback_beads = std::strtol(line.c_str(), nullptr, 10);
        }
    }
    return report;
}

}  // namespace

int main(int argc, char** argv) {
    // Seeds the run only. The walk has its own fixed seed, so runs with different seeds work on
    // the same matrices. An argument that is not a number reads as 0.
    const std::uint32_t seed =
        argc > 1 ? static_cast<std::uint32_t>(std::strtoul(argv[1], nullptr, 10)) : 12345u;
    lattice_walk walk = lattice_walk::make(fine_beads, 20240601u);
    Options options;
    set_default_options(options);
    options.resolution = 0.05;
    Simulation simulation = build_simulation(
        options, walk.every_tenth().distances(10.0 * options.expansion_index), walk.distances());

    // The phases print to std::cout, which is sent to memory so that terminal output does not
    // enter the timings and the expansion's lines can be read back.
    std::ostringstream console;
    std::streambuf* saved = std::cout.rdbuf(console.rdbuf());
    seed_run(simulation, seed, std::cout);
    auto start = std::chrono::steady_clock::now();
    Cooling_outcome cooling = anneal_coarse_chain(simulation, options.cost, std::cout);
    double coarse_seconds = seconds_since(start);

    // Marks where the coarse phase's output ends, so that only what the expansion prints is
    // searched.
    std::size_t before_expansion = console.str().size();
    start = std::chrono::steady_clock::now();
    expand_coarse_chain(simulation, options.resolution, std::cout);
    double expansion_seconds = seconds_since(start);
    Expansion_report expansion = read_expansion_lines(console.str().substr(before_expansion));

    start = std::chrono::steady_clock::now();
    fine_tune(simulation, options.fine_temperature, std::cout);
    double fine_seconds = seconds_since(start);
    // Must come before console goes out of scope, or std::cout would be left pointing at a
    // destroyed buffer.
    std::cout.rdbuf(saved);

    std::printf("two-stage run: N = %d coarse beads, M = %d fine beads, seed %u\n", simulation.bead_count,
                simulation.fine_bead_count, seed);
    std::printf("  coarse annealing  %8.3f s   %d levels, %lld steps\n", coarse_seconds, cooling.levels,
                cooling.moves);
    std::printf("  expansion         %8.3f s   %ld fallback beads, %d give-up lines, %d beads\n",
                expansion_seconds, expansion.fallback_beads, expansion.give_up_lines,
                simulation.fine_chain.count);
    // The step count is worked out here as five per fine bead, 5000 for 1000 beads, and not
    // returned by fine_tune; a change to the number of steps there has to be repeated here.
    std::printf("  fine-tuning       %8.3f s   %d steps\n", fine_seconds, 5 * simulation.fine_bead_count);
    return 0;
}
