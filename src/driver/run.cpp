#include "driver/run.h"

#include <iostream>
#include <utility>

#include "driver/ensemble_run.h"
#include "driver/opening_lines.h"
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

Run_inputs read_inputs(const Options& options) {
    if (!is_two_stage(options)) {
        DistanceMatrix coarse = read_correlation2(options.input);
        check_coarse_rows(coarse, options.input);
        return Run_inputs{share_targets(std::move(coarse)), share_targets(DistanceMatrix())};
    }
    DistanceMatrix coarse = read_correlation2(options.low_input);
    check_coarse_rows(coarse, options.low_input);
    DistanceMatrix fine = read_correlation2(options.input);
    check_two_stage_sizes(static_cast<int>(coarse.size()), static_cast<int>(fine.size()));
    return Run_inputs{share_targets(std::move(coarse)), share_targets(std::move(fine))};
}

void announce_run(const Options& options, const Run_inputs& inputs, std::ostream& out) {
    const Target_block& coarse = *inputs.coarse;
    const int bead_count = static_cast<int>(coarse.size());
    if (!is_two_stage(options)) {
        print_single_stage_opening(out, options.resolution, bead_count);
        print_unknown_option_warnings(out, options.unknown);
        print_unrestrained_warning(out, options.input, count_unrestrained_pairs(coarse));
        return;
    }
    print_two_stage_opening(out, options.resolution, bead_count, static_cast<int>(inputs.fine->size()));
    print_unknown_option_warnings(out, options.unknown);
    print_unrestrained_warning(out, options.low_input, count_unrestrained_pairs(coarse));
    print_unrestrained_warning(out, options.input, count_unrestrained_pairs(*inputs.fine));
}

Simulation anneal_structure(const Options& options, const Run_inputs& inputs, std::uint32_t seed,
                            std::ostream& out) {
    Simulation simulation = build_simulation(options, inputs.coarse, inputs.fine);
    seed_run(simulation, seed, out);
    anneal_coarse_chain(simulation, options.cost, out);
    if (is_two_stage(options)) {
        expand_coarse_chain(simulation, options.resolution, out);
        fine_tune(simulation, options.fine_temperature, out);
    }
    return simulation;
}

int write_outputs(const Options& options, Simulation& simulation, std::ostream& out) {
    if (is_two_stage(options)) return write_high_resolution(simulation, options.output) ? 0 : 1;
    const bool written = simulation.print_list_to_file(options.output.c_str());
    out << options.resolution * 1000.0 << " kb structure has been generated" << std::endl;
    return written ? 0 : 1;
}

int run_chromlat(int argc, char** argv) {
    Options options = scan_options(argc, argv);
    if (options.help) {
        print_usage(std::cout);
        return 0;
    }
    if (options.version) {
        print_version(std::cout);
        return 0;
    }
    check_options(options);
    const Ensemble_size ensemble = check_ensemble_size(options);
    if (ensemble.runs > 1) {
        check_output_paths(ensemble_output_paths(options, ensemble.runs), input_paths_of(options));
        return run_ensemble(options, ensemble);
    }
    check_output_paths(output_paths_of(options), input_paths_of(options));
    Run_inputs inputs = read_inputs(options);
    announce_run(options, inputs, std::cout);
    const std::uint32_t seed = choose_seed(options);
    Simulation simulation = anneal_structure(options, inputs, seed, std::cout);
    return write_outputs(options, simulation, std::cout);
}
