#include "driver/run.h"

#include <iostream>
#include <utility>

#include "driver/ensemble_run.h"
#include "driver/opening_lines.h"
#include "driver/option_checks.h"
#include "driver/output_check.h"
#include "driver/run_parameters.h"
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
#include "input/cooler_reader.h"
#include "input/read_contacts.h"
#include "input/read_correlation2.h"
#include "messages/fatal.h"
#include "output/fine_chain_writer.h"
#include "output/output_file.h"
#include "output/targets_writer.h"
#include "targets/coarse_targets.h"
#include "targets/completion.h"
#include "targets/contact_targets.h"

namespace {

Run_inputs read_contact_inputs(const Options& options) {
    Target_settings settings;
    settings.balance = options.balance == 1;
    settings.alpha = options.alpha;
    settings.complete = completes_targets(options);
    settings.two_stage = is_two_stage(options);
    settings.expansion_scale = 10.0 * options.expansion_index;
    const std::string chrom = option_given(options, &Options::chrom, "-chrom") ? options.chrom : "";
    Contact_targets made =
        make_contact_targets(read_contacts(options.contacts, chrom), options.contacts, settings);
    Run_inputs inputs;
    inputs.masked_bins = made.masked_bins;
    inputs.measured_pairs = static_cast<long long>(made.measured_pairs);
    inputs.zero_pair_fraction = made.zero_pair_fraction;
    inputs.weights_missing = made.weights_missing;
    inputs.completion_seconds = made.completion_seconds;
    check_target_matrix(made.targets, options.contacts, !settings.two_stage);
    Chain_genome genome{std::move(made.bins), std::move(made.masked), 0};
    if (settings.two_stage) {
        check_target_matrix(made.coarse_targets, options.contacts, true);
        inputs.coarse = share_targets(std::move(made.coarse_targets));
        inputs.coarse_genome = Chain_genome{std::move(made.coarse_bins), std::move(made.coarse_masked), 0};
        inputs.fine = share_targets(std::move(made.targets));
        genome.beads_per_coarse_bead = coarse_block;
        inputs.fine_genome = std::move(genome);
    } else {
        inputs.coarse = share_targets(std::move(made.targets));
        inputs.coarse_genome = std::move(genome);
        inputs.fine = share_targets(DistanceMatrix());
    }
    return inputs;
}

long long positive_pairs(const DistanceMatrix& targets) {
    long long pairs = 0;
    for (std::size_t i = 0; i < targets.size(); ++i)
        for (std::size_t j = i + 1; j < targets[i].size(); ++j) pairs += targets[i][j] > 0.0;
    return pairs;
}

// -i distances, completed only when -complete 1 asks for it.
Shared_targets distance_targets(DistanceMatrix targets, const Options& options, double& completion_seconds) {
    if (completes_targets(options)) {
        Phase_clock clock;
        complete_targets(targets, Completion_mode::missing_only);
        completion_seconds += clock.lap();
    }
    return share_targets(std::move(targets));
}

// The files the matrices of the run came from, for the warnings.
const std::string& coarse_source(const Options& options) {
    if (uses_contacts(options)) return options.contacts;
    return is_two_stage(options) ? options.low_input : options.input;
}

const std::string& fine_source(const Options& options) {
    return uses_contacts(options) ? options.contacts : options.input;
}

void print_contact_summary(const Options& options, const Run_inputs& inputs, std::ostream& out) {
    const std::size_t bins = is_two_stage(options) ? inputs.fine->size() : inputs.coarse->size();
    out << "Contacts: " << bins << " bins, " << inputs.masked_bins << " masked; "
        << 100.0 * inputs.zero_pair_fraction << "% of pairs without contacts"
        << (completes_targets(options) ? "; every pair given a target by shortest paths." : ".") << std::endl;
    if (inputs.weights_missing)
        out << "Warning: " << file_message(options.contacts, "has no weight column; the raw counts are used")
            << std::endl;
}

bool write_matrix_and_bins(const std::string& path, const Target_block& targets, const Chain_genome& genome) {
    if (!write_output_file(path, [&](std::ostream& out) { write_target_matrix(out, targets); })) return false;
    if (genome.bins.empty()) return true;
    return write_output_file(bead_bins_path(path), [&](std::ostream& out) { write_bead_bins(out, genome); });
}

}  // namespace

Run_inputs read_inputs(const Options& options) {
    if (uses_contacts(options)) return read_contact_inputs(options);
    if (!is_two_stage(options)) {
        DistanceMatrix coarse = read_correlation2(options.input);
        check_coarse_rows(coarse, options.input);
        check_target_matrix(coarse, options.input, true);
        Run_inputs inputs;
        inputs.measured_pairs = positive_pairs(coarse);
        inputs.coarse = distance_targets(std::move(coarse), options, inputs.completion_seconds);
        inputs.fine = share_targets(DistanceMatrix());
        return inputs;
    }
    DistanceMatrix coarse = read_correlation2(options.low_input);
    check_coarse_rows(coarse, options.low_input);
    check_target_matrix(coarse, options.low_input, true);
    DistanceMatrix fine = read_correlation2(options.input);
    check_two_stage_sizes(static_cast<int>(coarse.size()), static_cast<int>(fine.size()));
    check_expansion_reach(options.expansion_index, static_cast<int>(coarse.size()));
    check_target_matrix(fine, options.input, false);
    Run_inputs inputs;
    inputs.measured_pairs = positive_pairs(fine);
    inputs.coarse = distance_targets(std::move(coarse), options, inputs.completion_seconds);
    inputs.fine = distance_targets(std::move(fine), options, inputs.completion_seconds);
    return inputs;
}

void announce_run(const Options& options, const Run_inputs& inputs, std::ostream& out) {
    const Target_block& coarse = *inputs.coarse;
    const int bead_count = static_cast<int>(coarse.size());
    if (!is_two_stage(options)) {
        print_single_stage_opening(out, options.resolution, bead_count);
    } else {
        print_two_stage_opening(out, options.resolution, bead_count, static_cast<int>(inputs.fine->size()));
    }
    print_unknown_option_warnings(out, options.unknown);
    if (uses_contacts(options)) print_contact_summary(options, inputs, out);
    print_unrestrained_warning(out, coarse_source(options), count_unrestrained_pairs(coarse));
    if (is_two_stage(options))
        print_unrestrained_warning(out, fine_source(options), count_unrestrained_pairs(*inputs.fine));
    print_free_bead_warning(out, coarse, bead_count, options.cost);
    print_warning_line(out, uneven_expansion_warning(bead_count, static_cast<int>(inputs.fine->size())));
}

std::vector<Named_path> target_output_paths(const Options& options) {
    if (!option_given(options, &Options::targets, "-targets")) return {};
    std::vector<Named_path> paths{{"-targets", options.targets},
                                  {"-targets", bead_bins_path(options.targets)}};
    if (is_two_stage(options)) {
        const std::string coarse_path = coarse_targets_path(options.targets);
        paths.push_back({"-targets", coarse_path});
        paths.push_back({"-targets", bead_bins_path(coarse_path)});
    }
    return paths;
}

bool write_used_targets(const Options& options, const Run_inputs& inputs) {
    if (!option_given(options, &Options::targets, "-targets")) return true;
    if (!is_two_stage(options))
        return write_matrix_and_bins(options.targets, *inputs.coarse, inputs.coarse_genome);
    return write_matrix_and_bins(options.targets, *inputs.fine, inputs.fine_genome) &&
           write_matrix_and_bins(coarse_targets_path(options.targets), *inputs.coarse, inputs.coarse_genome);
}

namespace {

// The fine-tuning, or with -refine 1 the refinement, of the expanded chain.
Stage_record finish_fine_chain(const Options& options, Simulation& simulation, std::ostream& out) {
    if (options.refine == 1) {
        const Refinement_outcome refined =
            fine_tune_by_refinement(simulation, refinement_settings(options), out);
        // The refinement's own measure: the windowed cost of the whole chain it leaves.
        return Stage_record{fine_stage_name, simulation.fine_bead_count, refined.levels,
                            refined.moves,   refined.accepted,           refined.end_cost};
    }
    const Fine_tuning_outcome tuning = fine_tune(simulation, options.fine_temperature, out);
    return Stage_record{fine_stage_name, simulation.fine_bead_count, 1, tuning.steps,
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
        const char* name = is_two_stage(options) ? coarse_stage_name : single_stage_name;
        record->stages.push_back(Stage_record{name, simulation.bead_count, cooling.levels, cooling.moves,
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
        record.inputs.push_back({coarse_source(options), static_cast<int>(inputs.coarse->size())});
        record.inputs.push_back({fine_source(options), static_cast<int>(inputs.fine->size())});
    } else {
        record.inputs.push_back({coarse_source(options), static_cast<int>(inputs.coarse->size())});
    }
    record.parameters = effective_parameters(options);
    record.genome = is_two_stage(options) ? inputs.fine_genome : inputs.coarse_genome;
    record.measured_pairs = inputs.measured_pairs;
    return record;
}

void note_reading(Run_record& record, const Run_inputs& inputs, Phase_clock& clock) {
    const double seconds = clock.lap();
    record.phases.push_back({"reading", seconds - inputs.completion_seconds});
    if (inputs.completion_seconds > 0.0) record.phases.push_back({"completion", inputs.completion_seconds});
}

std::size_t final_bead_count(const Options& options, const Run_inputs& inputs) {
    return (is_two_stage(options) ? inputs.fine : inputs.coarse)->size();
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
    const std::vector<Named_path> targets = target_output_paths(options);
    if (ensemble.runs > 1) {
        std::vector<Named_path> outputs = ensemble_output_paths(options, ensemble.runs);
        outputs.insert(outputs.end(), targets.begin(), targets.end());
        check_output_paths(outputs, input_paths_of(options));
        return run_ensemble(argc, argv, options, ensemble);
    }
    std::vector<Named_path> outputs = output_paths_of(options);
    outputs.insert(outputs.end(), targets.begin(), targets.end());
    check_output_paths(outputs, input_paths_of(options));
    Phase_clock clock;
    Run_inputs inputs = read_inputs(options);
    Run_record record = start_record(argc, argv, options, inputs);
    check_pdb_numbering(options, final_bead_count(options, inputs));
    note_reading(record, inputs, clock);
    announce_run(options, inputs, std::cout);
    if (!write_used_targets(options, inputs)) return 1;
    record.seed = choose_seed(options);
    Simulation simulation = anneal_structure(options, inputs, record.seed, std::cout, &record);
    return write_outputs(options, simulation, std::cout, &record);
}
