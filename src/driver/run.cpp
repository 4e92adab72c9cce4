#include "driver/run.h"

#include <iostream>
#include <utility>

#include "driver/opening_lines.h"
#include "driver/options.h"
#include "driver/output_check.h"
#include "driver/setup.h"
#include "driver/size_checks.h"
#include "driver/usage.h"
#include "engine/cooling.h"
#include "engine/cost.h"
#include "engine/fine_tuning.h"
#include "expansion/expand_list.h"
#include "input/read_correlation2.h"
#include "output/fine_chain_writer.h"

namespace {

int run_single_stage(const Options& options) {
    DistanceMatrix coarse = read_correlation2(options.input);
    check_coarse_rows(coarse, options.input);
    const int bead_count = static_cast<int>(coarse.size());
    print_single_stage_opening(std::cout, options.resolution, bead_count);
    print_unrestrained_warning(std::cout, options.input, count_unrestrained_pairs(coarse));

    Simulation simulation = build_simulation(options, std::move(coarse), DistanceMatrix());
    seed_run(simulation, choose_seed(options));
    anneal_coarse_chain(simulation, options.cost);

    bool written = simulation.print_list_to_file(options.output.c_str());
    std::cout << options.resolution * 1000.0 << " kb structure has been generated" << std::endl;
    return written ? 0 : 1;
}

int run_two_stage(const Options& options) {
    DistanceMatrix coarse = read_correlation2(options.low_input);
    check_coarse_rows(coarse, options.low_input);
    DistanceMatrix fine = read_correlation2(options.input);
    const int bead_count = static_cast<int>(coarse.size());
    const int fine_bead_count = static_cast<int>(fine.size());
    check_two_stage_sizes(bead_count, fine_bead_count);
    print_two_stage_opening(std::cout, options.resolution, bead_count, fine_bead_count);
    print_unrestrained_warning(std::cout, options.low_input, count_unrestrained_pairs(coarse));
    print_unrestrained_warning(std::cout, options.input, count_unrestrained_pairs(fine));

    Simulation simulation = build_simulation(options, std::move(coarse), std::move(fine));
    seed_run(simulation, choose_seed(options));
    anneal_coarse_chain(simulation, options.cost);

    expand_coarse_chain(simulation, options.resolution);
    fine_tune(simulation, options.fine_temperature);
    return write_high_resolution(simulation, options.output) ? 0 : 1;
}

}  // namespace

int run_chromlat(int argc, char** argv) {
    Options options = scan_options(argc, argv);
    if (options.help) {
        print_usage(std::cout);
        return 0;
    }
    check_options(options);
    check_output_path(options.output);
    return is_two_stage(options) ? run_two_stage(options) : run_single_stage(options);
}
