// -ensemble at K = 100 runs of 1,000 beads, which should take seconds: every pair superposed, the
// runs clustered and laid on the medoid, and the multi-model mmCIF and the RMSD table written.
// The runs are random walks, as unlike one another as runs get.
#include <benchmark/benchmark.h>

#include <random>
#include <sstream>
#include <vector>

#include "chromlat/ensemble/structure_comparison.h"
#include "chromlat/output/ensemble_structures.h"

namespace {

std::vector<Bead_coordinates> walks(int runs, int beads) {
    std::mt19937 generator(11);
    std::normal_distribution<double> step(0.0, 1.5);
    std::vector<Bead_coordinates> all(static_cast<std::size_t>(runs));
    for (Bead_coordinates& walk : all) {
        Point at{0.0, 0.0, 0.0};
        for (int k = 0; k < beads; ++k) {
            walk.push_back(at);
            at = {at.x + step(generator), at.y + step(generator), at.z + step(generator)};
        }
    }
    return all;
}

void compare_and_write(benchmark::State& state) {
    const int runs = static_cast<int>(state.range(0)), beads = static_cast<int>(state.range(1));
    const int threads = static_cast<int>(state.range(2));
    const std::vector<Bead_coordinates> structures = walks(runs, beads);
    const std::vector<std::uint32_t> seeds(static_cast<std::size_t>(runs), 1);
    for (auto _ : state) {
        const Structure_comparison comparison = compare_structures(structures, threads);
        std::ostringstream cif, table;
        write_ensemble_cif(cif, comparison,
                           Bead_annotations{bead_numbers(static_cast<std::size_t>(beads)), {}, {}, "x"},
                           seeds);
        write_rmsd_table(table, comparison);
        benchmark::DoNotOptimize(cif.str().size() + table.str().size());
    }
}

}  // namespace

BENCHMARK(compare_and_write)
    ->Args({100, 1000, 1})
    ->Args({100, 1000, 4})
    ->Args({1000, 1000, 4})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_MAIN();
