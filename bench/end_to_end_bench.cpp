// The whole single-stage flow with a fixed seed on exact-distance matrices of known chains:
// read the matrix, place and anneal the chain, write it, and score the result. Prints wall time,
// temperature levels, Monte Carlo steps and the Spearman correlation of model to target
// distances. Usage: end_to_end_bench [bead counts...]   (default 100 400 1000)
//
// end_to_end_bench --compare [repeats] [bead counts...]   (default 3; 400 1000) runs the same flow
// with every step computing both costs exactly (Simulation::exact_steps, which exists for this
// comparison) and with the estimated step decisions, alternating, and prints the median wall
// times and processor times of the run (which the machine's other load leaves nearly alone),
// their ratios, whether the coordinate files and the console transcripts are identical
// (exit status 1 if not), and the share of steps that fell back to the exact costs by temperature
// band; the estimated runs once with each estimate kernel this processor runs (avx512, avx2,
// scalar), so that a narrower path is measured on a wider machine too. The ratio is the figure to quote:
// other load on the machine affects both runs alike.
//
// end_to_end_bench --compare [repeats] [bead counts...] --reference BINARY adds a column run by
// BINARY, another build of this program (for example one with -O2 -march=native), with exact
// steps, in turns with the others, and gives every ratio against it too: the whole run against an
// exact build of the plain algorithm. end_to_end_bench --time exact|estimated MATRIX OUTPUT runs
// one flow, writes OUTPUT and its transcript OUTPUT.transcript and prints the wall and processor
// seconds; the reference column is run that way.
//
// end_to_end_bench --write-two-stage M DIR writes DIR/fine.txt, the exact distances of an M-bead
// walk, and DIR/coarse.txt, every tenth bead of it scaled by 1 / 1.8, as inputs for a large
// two-stage run (for example a memory measurement with /usr/bin/time -v).
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "chromlat/driver/options.h"
#include "chromlat/driver/setup.h"
#include "chromlat/engine/cooling.h"
#include "chromlat/engine/cost_change_estimate.h"
#include "chromlat/input/read_correlation2.h"
#include "support/lattice_walk.h"
#include "support/rank_correlation.h"

namespace {

double process_cpu_seconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

struct flow_result {
    double seconds;
    double cpu_seconds;  // of this process: on a loaded machine the fairer measure
    Cooling_outcome cooling;
    double correlation;
};

flow_result run_flow(const std::string& matrix_path, const std::string& output_path, bool exact_steps = false,
                     std::string* transcript = nullptr) {
    Options options;
    set_default_options(options);
    options.input = matrix_path;
    options.output = output_path;

    std::ostringstream console;
    std::streambuf* saved = std::cout.rdbuf(console.rdbuf());
    auto start = std::chrono::steady_clock::now();
    const double cpu_start = process_cpu_seconds();
    DistanceMatrix targets = read_correlation2(matrix_path);
    DistanceMatrix kept = targets;
    Simulation simulation = build_simulation(options, std::move(targets), DistanceMatrix());
    simulation.exact_steps = exact_steps;
    seed_run(simulation, 12345, std::cout);
    Cooling_outcome cooling = anneal_coarse_chain(simulation, 0, std::cout);
    simulation.print_list_to_file(output_path.c_str());
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpu_seconds = process_cpu_seconds() - cpu_start;
    std::cout.rdbuf(saved);
    if (transcript != nullptr) *transcript = console.str();

    std::vector<double> target_pairs;
    for (std::size_t i = 0; i < kept.size(); ++i)
        for (std::size_t j = i + 1; j < kept.size(); ++j) target_pairs.push_back(kept[i][j]);
    const Double_list& chain = simulation.chain;
    double correlation = spearman(pair_distances(chain.xs, chain.ys, chain.zs), target_pairs);
    return {seconds, cpu_seconds, cooling, correlation};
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

std::string file_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

// The coarse chain's moves with the exact fall-backs counted per decade of temperature.
struct Counted_moves {
    Coarse_moves moves;
    std::map<int, std::pair<long long, long long>>& by_decade;  // decade -> (steps, fall-backs)
    int decade = 0;

    bool step() {
        const long long before = moves.simulation.step_counts.exact;
        const bool kept = moves.step();
        auto& counts = by_decade[decade];
        ++counts.first;
        counts.second += moves.simulation.step_counts.exact - before;
        return kept;
    }
    double cost() const { return moves.cost(); }
    double chain_cost() const { return moves.chain_cost(); }
    void set_temperature(double temperature) {
        moves.set_temperature(temperature);
        decade = static_cast<int>(std::floor(std::log10(temperature)));
    }
};

void print_fallbacks_by_band(const std::string& matrix_path) {
    Options options;
    set_default_options(options);
    std::ostringstream console;
    Simulation simulation = build_simulation(options, read_correlation2(matrix_path), DistanceMatrix());
    seed_run(simulation, 12345, console);
    while (!simulation.rand_initialize(console)) {
    }
    std::map<int, std::pair<long long, long long>> by_decade;
    Counted_moves counted{Coarse_moves{simulation, 0, {}}, by_decade};
    counted.set_temperature(simulation.temperature);
    run_cooling(counted, cooling_schedule_for(simulation.bead_count), simulation.temperature, false, console);
    std::printf("    %-24s %14s %12s %12s\n", "temperature band", "steps", "fall-backs", "fraction");
    for (auto band = by_decade.rbegin(); band != by_decade.rend(); ++band) {
        const auto [steps, fallbacks] = band->second;
        std::printf("    [1e%+03d, 1e%+03d)         %14lld %12lld %12.6f\n", band->first, band->first + 1,
                    steps, fallbacks, static_cast<double>(fallbacks) / static_cast<double>(steps));
    }
}

// One column per variant: the exact steps, then the estimated ones with each estimate kernel this
// processor runs, widest first; every repeat runs them all in turn.
struct Variant {
    std::string name;
    bool exact;
    std::string binary;  // another build running the flow; empty: this one
    std::vector<double> seconds;
    std::vector<double> cpu_seconds;
    std::string output;
    std::string transcript;
};

std::vector<Variant> compared_variants(const std::string& reference) {
    std::vector<Variant> variants{{"exact", true, {}, {}, {}, {}, {}}};
    if (!reference.empty()) variants.push_back({"reference", true, reference, {}, {}, {}, {}});
    for (const Cost_change_kernels& kernels : supported_cost_change_kernels())
        variants.push_back({kernels.name, false, {}, {}, {}, {}, {}});
    return variants;
}

// The flow run by another build (--time): its wall and processor seconds, NaN when it fails.
std::pair<double, double> run_elsewhere(const std::string& binary, const std::string& matrix,
                                        const std::string& path, std::string& transcript) {
    const std::string command = "'" + binary + "' --time exact '" + matrix + "' '" + path + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return {NAN, NAN};
    double seconds = NAN;
    double cpu_seconds = NAN;
    if (std::fscanf(pipe, "%lf %lf", &seconds, &cpu_seconds) != 2) seconds = cpu_seconds = NAN;
    if (::pclose(pipe) != 0) seconds = cpu_seconds = NAN;
    const std::string transcript_path = path + ".transcript";
    transcript = file_text(transcript_path);
    std::remove(transcript_path.c_str());
    return {seconds, cpu_seconds};
}

void run_variant(Variant& variant, const std::string& matrix, const std::string& dir) {
    if (!variant.exact) select_cost_change_kernels(variant.name);
    const std::string path = dir + "/structure_" + variant.name + ".txt";
    if (variant.binary.empty()) {
        const flow_result result = run_flow(matrix, path, variant.exact, &variant.transcript);
        variant.seconds.push_back(result.seconds);
        variant.cpu_seconds.push_back(result.cpu_seconds);
    } else {
        const auto [seconds, cpu_seconds] = run_elsewhere(variant.binary, matrix, path, variant.transcript);
        variant.seconds.push_back(seconds);
        variant.cpu_seconds.push_back(cpu_seconds);
    }
    variant.output = file_text(path);
    std::remove(path.c_str());
}

int run_once(const std::string& kind, const std::string& matrix, const std::string& output) {
    std::string transcript;
    const flow_result result = run_flow(matrix, output, kind == "exact", &transcript);
    std::ofstream(output + ".transcript", std::ios::binary) << transcript;
    std::printf("%.6f %.6f\n", result.seconds, result.cpu_seconds);
    return 0;
}

int compare_exact_and_estimated(int repeats, const std::vector<int>& sizes, const std::string& dir,
                                const std::string& reference) {
    const std::string widest = supported_cost_change_kernels().front().name;
    bool all_same = true;
    for (int beads : sizes) {
        const std::string matrix = dir + "/matrix_" + std::to_string(beads) + ".txt";
        write_matrix_file(matrix, lattice_walk::make(beads, 2026).distances());
        std::vector<Variant> variants = compared_variants(reference);
        bool same = true;
        for (int r = 0; r < repeats; ++r)
            for (Variant& variant : variants) {
                run_variant(variant, matrix, dir);
                same = same && !variant.output.empty() && variant.output == variants[0].output &&
                       variant.transcript == variants[0].transcript;
            }
        all_same = all_same && same;
        const double exact_s = median(variants[0].seconds);
        const double exact_cpu = median(variants[0].cpu_seconds);
        const double reference_s = reference.empty() ? NAN : median(variants[1].seconds);
        const double reference_cpu = reference.empty() ? NAN : median(variants[1].cpu_seconds);
        std::printf("%8d beads, same output: %s\n", beads, same ? "yes" : "NO");
        std::printf("    %-10s %12s %8s %14s %10s %8s %14s\n", "steps", "median_s", "ratio", "vs_reference",
                    "cpu_s", "ratio", "vs_reference");
        for (const Variant& variant : variants) {
            const double wall = median(variant.seconds);
            const double cpu = median(variant.cpu_seconds);
            std::printf("    %-10s %12.3f %8.3f %14.3f %10.3f %8.3f %14.3f\n", variant.name.c_str(), wall,
                        wall / exact_s, wall / reference_s, cpu, cpu / exact_cpu, cpu / reference_cpu);
        }
        select_cost_change_kernels(widest);
        print_fallbacks_by_band(matrix);
        std::remove(matrix.c_str());
    }
    return all_same ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--write-two-stage") {
        write_two_stage_inputs(std::atoi(argv[2]), argv[3]);
        return 0;
    }
    if (argc == 5 && std::string(argv[1]) == "--time") return run_once(argv[2], argv[3], argv[4]);
    std::string reference;
    if (argc >= 3 && std::string(argv[argc - 2]) == "--reference") {
        reference = argv[argc - 1];
        argc -= 2;
    }
    const bool compare = argc >= 2 && std::string(argv[1]) == "--compare";
    int first_size = compare ? 2 : 1;
    int repeats = 3;
    if (compare && argc >= 3) {
        repeats = std::atoi(argv[2]);
        first_size = 3;
    }
    std::vector<int> sizes;
    for (int a = first_size; a < argc; ++a) sizes.push_back(std::atoi(argv[a]));
    if (sizes.empty()) sizes = compare ? std::vector<int>{400, 1000} : std::vector<int>{100, 400, 1000};

    const std::string dir = "/tmp/chromlat_end_to_end_" + std::to_string(::getpid());
    std::string command = "mkdir -p " + dir;
    if (std::system(command.c_str()) != 0) return 1;
    if (compare) {
        const int status = compare_exact_and_estimated(repeats < 1 ? 1 : repeats, sizes, dir, reference);
        ::rmdir(dir.c_str());
        return status;
    }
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
