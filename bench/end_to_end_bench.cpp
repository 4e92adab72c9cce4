// The whole single-stage flow with a fixed seed on exact-distance matrices of known chains:
// read the matrix, place and anneal the chain, write it, and score the result. Prints wall time,
// temperature levels, Monte Carlo steps and the Spearman correlation of model to target
// distances. Usage: end_to_end_bench [bead counts...]   (default 100 400 1000)
//
// end_to_end_bench --write-two-stage M DIR writes DIR/fine.txt, the exact distances of an M-bead
// walk, and DIR/coarse.txt, every tenth bead of it scaled by 1 / 1.8, as inputs for a large
// two-stage run (for example a memory measurement with /usr/bin/time -v).
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "driver/options.h"
#include "driver/setup.h"
#include "engine/cooling.h"
#include "input/read_correlation2.h"
#include "support/lattice_walk.h"
#include "support/rank_correlation.h"

namespace {

struct flow_result {
    double seconds;
    Cooling_outcome cooling;
    double correlation;
};

flow_result run_flow(const std::string& matrix_path, const std::string& output_path) {
    Options options;
    set_default_options(options);
    options.input = matrix_path;
    options.output = output_path;

    std::ostringstream console;
    std::streambuf* saved = std::cout.rdbuf(console.rdbuf());
    auto start = std::chrono::steady_clock::now();
    DistanceMatrix targets = read_correlation2(matrix_path);
    DistanceMatrix kept = targets;
    Simulation simulation = build_simulation(options, std::move(targets), DistanceMatrix());
    seed_run(simulation, 12345, std::cout);
    Cooling_outcome cooling = anneal_coarse_chain(simulation, 0, std::cout);
    simulation.print_list_to_file(output_path.c_str());
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::cout.rdbuf(saved);

    std::vector<double> target_pairs;
    for (std::size_t i = 0; i < kept.size(); ++i)
        for (std::size_t j = i + 1; j < kept.size(); ++j) target_pairs.push_back(kept[i][j]);
    const Double_list& chain = simulation.chain;
    double correlation = spearman(pair_distances(chain.xs, chain.ys, chain.zs), target_pairs);
    return {seconds, cooling, correlation};
}

void write_two_stage_inputs(int fine_beads, const std::string& dir) {
    lattice_walk fine = lattice_walk::make(fine_beads, 2026);
    write_matrix_file(dir + "/coarse.txt", fine.every_tenth().distances(1.8));
    std::ofstream out(dir + "/fine.txt");
    for (std::size_t i = 0; i < fine.xs.size(); ++i) {
        for (std::size_t j = 0; j < fine.xs.size(); ++j) {
            const double dx = fine.xs[i] - fine.xs[j], dy = fine.ys[i] - fine.ys[j],
                         dz = fine.zs[i] - fine.zs[j];
            out << (j ? " " : "") << std::sqrt(dx * dx + dy * dy + dz * dz);
        }
        out << '\n';
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--write-two-stage") {
        write_two_stage_inputs(std::atoi(argv[2]), argv[3]);
        return 0;
    }
    std::vector<int> sizes;
    for (int a = 1; a < argc; ++a) sizes.push_back(std::atoi(argv[a]));
    if (sizes.empty()) sizes = {100, 400, 1000};

    const std::string dir = "/tmp/chromlat_end_to_end_" + std::to_string(::getpid());
    std::string command = "mkdir -p " + dir;
    if (std::system(command.c_str()) != 0) return 1;
    std::printf("%8s %10s %8s %14s %10s\n", "beads", "wall_s", "levels", "steps", "spearman");
    for (int beads : sizes) {
        const std::string matrix = dir + "/matrix_" + std::to_string(beads) + ".txt";
        write_matrix_file(matrix, lattice_walk::make(beads, 2026).distances());
        flow_result result = run_flow(matrix, dir + "/structure.txt");
        std::printf("%8d %10.3f %8d %14lld %10.4f\n", beads, result.seconds, result.cooling.levels,
                    result.cooling.moves, result.correlation);
        std::remove(matrix.c_str());
    }
    std::remove((dir + "/structure.txt").c_str());
    ::rmdir(dir.c_str());
    return 0;
}
