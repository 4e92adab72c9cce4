#include "driver/run.h"

#include <iostream>
#include <utility>

#include "driver/ensemble_run.h"
#include "driver/opening_lines.h"
#include "driver/output_check.h"
#include "driver/setup.h"
#include "driver/size_checks.h"
#include "driver/structure_outputs.h"
#include "driver/usage.h"
#include "driver/version.h"
#include "engine/cooling.h"
#include "engine/cost.h"
#include "engine/fine_tuning.h"
#include "engine/target_checks.h"
#include "expansion/expand_list.h"
#include "input/read_correlation2.h"
#include "output/fine_chain_writer.h"

Run_inputs read_inputs(const Options& options) {
    if (!is_two_stage(options)) {
        DistanceMatrix coarse = read_correlation2(options.input);
        check_coarse_rows(coarse, options.input);
        check_target_matrix(coarse, options.input, true);
        return Run_inputs{share_targets(std::move(coarse)), share_targets(DistanceMatrix())};
    }
    DistanceMatrix coarse = read_correlation2(options.low_input);
    check_coarse_rows(coarse, options.low_input);
    check_target_matrix(coarse, options.low_input, true);
    DistanceMatrix fine = read_correlation2(options.input);
    check_two_stage_sizes(static_cast<int>(coarse.size()), static_cast<int>(fine.size()));
    check_target_matrix(fine, options.input, false);
    return Run_inputs{share_targets(std::move(coarse)), share_targets(std::move(fine))};
}

void announce_run(const Options& options, const Run_inputs& inputs, std::ostream& out) {
    const Target_block& coarse = *inputs.coarse;
    const int bead_count = static_cast<int>(coarse.size());
    if (!is_two_stage(options)) {
        print_single_stage_opening(out, options.resolution, bead_count);
        print_unknown_option_warnings(out, options.unknown);
        print_unrestrained_warning(out, options.input, count_unrestrained_pairs(coarse));
        print_free_bead_warning(out, coarse, bead_count, options.cost);
        return;
    }
    print_two_stage_opening(out, options.resolution, bead_count, static_cast<int>(inputs.fine->size()));
    print_unknown_option_warnings(out, options.unknown);
    print_unrestrained_warning(out, options.low_input, count_unrestrained_pairs(coarse));
    print_unrestrained_warning(out, options.input, count_unrestrained_pairs(*inputs.fine));
    print_free_bead_warning(out, coarse, bead_count, options.cost);
}

namespace {

// The fine-tuning, or with -refine 1 the refinement, of the expanded chain.
Stage_record finish_fine_chain(const Options& options, Simulation& simulation, std::ostream& out) {
    if (options.refine == 1) {
        const Refinement_outcome refined =
            fine_tune_by_refinement(simulation, refinement_settings(options), out);
        // The refinement's own measure: the windowed cost of the whole chain it leaves.
        return Stage_record{"fine",        simulation.fine_bead_count, refined.levels,
                            refined.moves, refined.accepted,           refined.end_cost};
    }
    const Fine_tuning_outcome tuning = fine_tune(simulation, options.fine_temperature, out);
    return Stage_record{"fine",          simulation.fine_bead_count, 1, tuning.steps,
                        tuning.accepted, simulation.current_cost};
}

}  // namespace

Simulation anneal_structure(const Options& options, const Run_inputs& inputs, std::uint32_t seed,
                            std::ostream& out, Run_record* record) {
    Simulation simulation = build_simulation(options, inputs.coarse, inputs.fine);
    seed_run(simulation, seed, out);
    Phase_clock clock;
    const Cooling_outcome cooling = anneal_coarse_chain(simulation, options.cost, out);
    note_phase(record, "cooling", clock);
    if (record != nullptr) {
        record->stages.push_back(Stage_record{"coarse", simulation.bead_count, cooling.levels, cooling.moves,
                                              cooling.accepted, simulation.current_cost});
    }
    if (is_two_stage(options)) {
        expand_coarse_chain(simulation, options.resolution, out);
        note_phase(record, "expansion", clock);
        const Stage_record fine = finish_fine_chain(options, simulation, out);
        note_phase(record, "fine_tuning", clock);
        if (record != nullptr) record->stages.push_back(fine);
    }
    return simulation;
}

Run_record start_record(int argc, char** argv, const Options& options, const Run_inputs& inputs) {
    Run_record record;
    record.version = chromlat_version;
    record.command_line.assign(argv, argv + argc);
    if (is_two_stage(options)) {
        record.inputs.push_back({options.low_input, static_cast<int>(inputs.coarse->size())});
        record.inputs.push_back({options.input, static_cast<int>(inputs.fine->size())});
    } else {
        record.inputs.push_back({options.input, static_cast<int>(inputs.coarse->size())});
    }
    return record;
}

namespace {

int write_coordinates(const Options& options, Simulation& simulation, std::ostream& out) {
    if (is_two_stage(options)) return write_high_resolution(simulation, options.output) ? 0 : 1;
    const bool written = simulation.print_list_to_file(options.output.c_str());
    out << options.resolution * 1000.0 << " kb structure has been generated" << std::endl;
    return written ? 0 : 1;
}

}  // namespace

int write_outputs(const Options& options, Simulation& simulation, std::ostream& out, Run_record* record) {
    Phase_clock clock;
    std::vector<Stage_fit> fits;
    if (needs_fit_scores(options)) {
        fits = score_stages(options, simulation);
        note_phase(record, "scoring", clock);
    }
    int status = write_coordinates(options, simulation, out);
    if (!write_structure_outputs(options, simulation, fits, record, clock)) status = 1;
    return status;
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
        return run_ensemble(argc, argv, options, ensemble);
    }
    check_output_paths(output_paths_of(options), input_paths_of(options));
    Phase_clock clock;
    Run_inputs inputs = read_inputs(options);
    check_pdb_bead_count(options,
                         static_cast<int>((is_two_stage(options) ? inputs.fine : inputs.coarse)->size()));
    Run_record record = start_record(argc, argv, options, inputs);
    note_phase(&record, "reading", clock);
    announce_run(options, inputs, std::cout);
    record.seed = choose_seed(options);
    Simulation simulation = anneal_structure(options, inputs, record.seed, std::cout, &record);
    return write_outputs(options, simulation, std::cout, &record);
}
