#include "driver/run_inputs.h"

#include <iomanip>
#include <iostream>
#include <utility>

#include "driver/contact_scale.h"
#include "driver/final_chain.h"
#include "driver/opening_lines.h"
#include "driver/output_check.h"
#include "driver/structure_outputs.h"
#include "driver/version.h"
#include "engine/cost.h"
#include "engine/cost_change_estimate.h"
#include "engine/cost_kernels.h"
#include "ensemble/ensemble_size.h"
#include "expansion/expand_list.h"
#include "input/cooler_reader.h"
#include "input/input_checks.h"
#include "input/read_contacts.h"
#include "input/read_correlation2.h"
#include "messages/fatal.h"
#include "output/output_file.h"
#include "output/structure_identity.h"
#include "output/targets_writer.h"
#include "targets/coarse_targets.h"
#include "targets/completion.h"
#include "targets/contact_targets.h"
#include "targets/exponent_choice.h"

namespace {

// The -threads of the run, checked before the inputs are read.
int completion_threads(const Options& options) {
    Ensemble_size size;
    read_ensemble_size(options.runs, options.threads, available_cores(), size);
    return size.threads;
}

Run_inputs read_contact_inputs(const Options& options) {
    Target_settings settings;
    settings.balance = options.balance == "0"   ? Balance_mode::raw
                       : options.balance == "1" ? Balance_mode::full
                                                : Balance_mode::limited;
    settings.choose_alpha = chooses_exponent(options);
    if (!settings.choose_alpha) settings.alpha = given_exponent(options);
    settings.complete = completes_targets(options);
    settings.two_stage = is_two_stage(options);
    settings.expansion_scale = 10.0 * options.expansion_index;
    settings.threads = completion_threads(options);
    settings.progress = &std::cout;
    const std::string chrom = option_given(options, &Options::chrom, "-chrom") ? options.chrom : "";
    Contact_matrix contacts = read_contacts(options.contacts, chrom);
    if (settings.two_stage)
        check_expansion_reach(options.expansion_index, static_cast<int>(block_count(contacts.size)),
                              coarse_bead_size(options));
    // Every bin is a bead of the final chain: a -pdb that cannot number them is refused before
    // the long work on the contacts.
    check_pdb_numbering(options,
                        contacts.bins.empty() ? bead_numbers(contacts.size) : bin_numbers(contacts.bins));
    Run_inputs inputs;
    inputs.input_warnings = std::move(contacts.warnings);
    Contact_targets made = make_contact_targets(std::move(contacts), options.contacts, settings);
    inputs.masked_bins = made.masked_bins;
    inputs.zero_pair_fraction = made.zero_pair_fraction;
    inputs.weights_missing = made.weights_missing;
    inputs.alpha = made.alpha;
    inputs.alpha_scores = made.alpha_scores;
    inputs.completion_seconds = made.completion_seconds;
    check_target_matrix(made.targets, options.contacts, !settings.two_stage);
    if (settings.two_stage) {
        check_target_matrix(made.coarse_targets, options.contacts, true);
        inputs.coarse = share_targets(std::move(made.coarse_targets));
        inputs.coarse_bins = std::move(made.coarse_bins);
        inputs.fine = share_targets(std::move(made.targets));
        inputs.fine_bins = std::move(made.bins);
    } else {
        inputs.coarse = share_targets(std::move(made.targets));
        inputs.coarse_bins = std::move(made.bins);
        inputs.fine = share_targets(DistanceMatrix());
    }
    return inputs;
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

// From this share of masked bins on, most beads are placed by the chain alone, not by data.
constexpr double masked_share_warning = 0.5;

void print_masked_share_warning(std::size_t masked, std::size_t bins, std::ostream& out) {
    const double share = static_cast<double>(masked) / static_cast<double>(bins);
    if (share < masked_share_warning) return;
    out << "Warning: " << masked << " of " << bins << " bins (" << 100.0 * share
        << "%) are masked (no weight or no contacts); their beads follow the chain, not the data"
        << std::endl;
}

void print_exponent_choice(const Options& options, const Run_inputs& inputs, std::ostream& out) {
    out << "Exponent: alpha " << inputs.alpha;
    if (!chooses_exponent(options)) {
        out << ", as -alpha gives it." << std::endl;
        return;
    }
    if (inputs.alpha_scores.empty()) {
        out << ", too few measured pairs to choose by held-out prediction." << std::endl;
        return;
    }
    out << ", chosen by held-out prediction (-Spearman of hidden contacts:";
    for (std::size_t k = 0; k < inputs.alpha_scores.size(); ++k)
        out << (k ? ", " : " ") << "alpha " << candidate_exponents[k] << " " << std::fixed
            << std::setprecision(3) << inputs.alpha_scores[k] << std::defaultfloat << std::setprecision(6);
    out << ")." << std::endl;
}

void print_contact_summary(const Options& options, const Run_inputs& inputs, std::ostream& out) {
    const std::size_t bins = is_two_stage(options) ? inputs.fine->size() : inputs.coarse->size();
    out << "Contacts: " << bins << " bins, " << inputs.masked_bins << " masked; "
        << 100.0 * inputs.zero_pair_fraction << "% of pairs without contacts"
        << (completes_targets(options) ? "; pairs with fewer than " + std::to_string(int(reliable_count)) +
                                             " contacts given a target by shortest paths."
                                       : ".")
        << std::endl;
    print_exponent_choice(options, inputs, out);
    print_masked_share_warning(inputs.masked_bins, bins, out);
    if (inputs.weights_missing)
        out << "Warning: "
            << file_message(options.contacts,
                            "has no weight column; its counts are balanced by iterative correction")
            << std::endl;
    for (const std::string& warning : inputs.input_warnings) out << warning << std::endl;
}

bool write_matrix_and_bins(const std::string& path, const std::string& bins_path, const Target_block& targets,
                           const std::vector<Genome_bin>& bins) {
    if (!write_output_file(path, [&](std::ostream& out) { write_target_matrix(out, targets); })) return false;
    if (bins_path.empty() || bins.empty()) return true;
    return write_output_file(bins_path, [&](std::ostream& out) { write_bead_bins(out, bins); });
}

}  // namespace

Run_inputs read_inputs(const Options& options) {
    if (uses_contacts(options)) return read_contact_inputs(options);
    if (!is_two_stage(options)) {
        DistanceMatrix coarse = read_correlation2(options.input);
        check_coarse_rows(coarse, options.input);
        check_target_matrix(coarse, options.input, true);
        Run_inputs inputs;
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
        print_two_stage_opening(out, options.resolution, coarse_bead_size(options), bead_count,
                                static_cast<int>(inputs.fine->size()));
    }
    print_unknown_option_warnings(out, options.unknown);
    for (const std::string& warning : options.scan_warnings) print_warning_line(out, warning);
    if (uses_contacts(options)) print_contact_summary(options, inputs, out);
    print_unrestrained_warning(out, coarse_source(options), count_unrestrained_pairs(coarse));
    if (is_two_stage(options))
        print_unrestrained_warning(out, fine_source(options), count_unrestrained_pairs(*inputs.fine));
    print_free_bead_warning(out, coarse, bead_count, options.cost);
    print_warning_line(out, uneven_expansion_warning(bead_count, static_cast<int>(inputs.fine->size()),
                                                     coarse_bead_size(options)));
}

Target_files target_files(const Options& options) {
    Target_files files;
    if (!option_given(options, &Options::targets, "-targets")) return files;
    files.matrix = options.targets;
    if (written_directly(options.targets)) return files;
    const bool named_bins = uses_contacts(options) && contacts_name_their_bins(options.contacts);
    if (named_bins) files.bins = bead_bins_path(options.targets);
    if (!is_two_stage(options)) return files;
    files.coarse_matrix = coarse_targets_path(options.targets);
    if (named_bins) files.coarse_bins = bead_bins_path(files.coarse_matrix);
    return files;
}

std::vector<Named_path> target_output_paths(const Options& options) {
    const Target_files files = target_files(options);
    std::vector<Named_path> paths;
    for (const std::string* path : {&files.matrix, &files.bins, &files.coarse_matrix, &files.coarse_bins})
        if (!path->empty()) paths.push_back({"-targets", *path});
    return paths;
}

bool write_used_targets(const Options& options, const Run_inputs& inputs) {
    const Target_files files = target_files(options);
    if (files.matrix.empty()) return true;
    if (!is_two_stage(options))
        return write_matrix_and_bins(files.matrix, files.bins, *inputs.coarse, inputs.coarse_bins);
    if (!write_matrix_and_bins(files.matrix, files.bins, *inputs.fine, inputs.fine_bins)) return false;
    return files.coarse_matrix.empty() ||
           write_matrix_and_bins(files.coarse_matrix, files.coarse_bins, *inputs.coarse, inputs.coarse_bins);
}

Run_record start_record(int argc, char** argv, const Options& options, const Run_inputs& inputs) {
    Run_record record;
    record.version = chromlat_version;
    record.exact_kernel = selected_cost_kernels().name;
    record.estimate_kernel = selected_cost_change_kernels().name;
    record.command_line.assign(argv, argv + argc);
    record.bin_size = bin_size_bp(options);
    record.stage_count = is_two_stage(options) ? 2 : 1;
    if (is_two_stage(options)) {
        record.inputs.push_back({coarse_source(options), static_cast<int>(inputs.coarse->size())});
        record.inputs.push_back({fine_source(options), static_cast<int>(inputs.fine->size())});
    } else {
        record.inputs.push_back({coarse_source(options), static_cast<int>(inputs.coarse->size())});
    }
    record.residue_numbers = bin_numbers(final_of(options, inputs.coarse_bins, inputs.fine_bins));
    if (uses_contacts(options)) record.contact_alpha = inputs.alpha;
    for (std::size_t k = 0; k < inputs.alpha_scores.size(); ++k)
        record.alpha_scores.emplace_back(candidate_exponents[k], inputs.alpha_scores[k]);
    return record;
}

void note_reading(Run_record& record, const Run_inputs& inputs, Phase_clock& clock) {
    const double seconds = clock.lap();
    record.phases.push_back({"reading", seconds - inputs.completion_seconds});
    if (inputs.completion_seconds > 0.0) record.phases.push_back({"completion", inputs.completion_seconds});
}

std::size_t final_bead_count(const Options& options, const Run_inputs& inputs) {
    return final_of(options, inputs.coarse, inputs.fine)->size();
}
