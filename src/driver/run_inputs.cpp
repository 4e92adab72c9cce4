#include "chromlat/driver/run_inputs.h"

#include <algorithm>
#include <iomanip>
#include <iostream>
#include <optional>
#include <sstream>
#include <utility>

#include "chromlat/driver/contact_scale.h"
#include "chromlat/driver/final_chain.h"
#include "chromlat/driver/opening_lines.h"
#include "chromlat/driver/output_check.h"
#include "chromlat/driver/run_memory.h"
#include "chromlat/driver/run_parameters.h"
#include "chromlat/driver/structure_outputs.h"
#include "chromlat/driver/version.h"
#include "chromlat/engine/cost.h"
#include "chromlat/engine/cost_change_estimate.h"
#include "chromlat/engine/cost_kernels.h"
#include "chromlat/ensemble/ensemble_size.h"
#include "chromlat/expansion/expand_list.h"
#include "chromlat/input/cooler_reader.h"
#include "chromlat/input/input_checks.h"
#include "chromlat/input/memory_fit.h"
#include "chromlat/input/read_contacts.h"
#include "chromlat/input/read_correlation2.h"
#include "chromlat/input/weight_choice.h"
#include "chromlat/messages/fatal.h"
#include "chromlat/output/output_file.h"
#include "chromlat/output/targets_writer.h"
#include "chromlat/scoring/fit_scores.h"
#include "chromlat/targets/banded_targets.h"
#include "chromlat/targets/coarse_targets.h"
#include "chromlat/targets/completion.h"
#include "chromlat/targets/contact_targets.h"
#include "chromlat/targets/exponent_choice.h"

namespace {

Genome_region options_region(const Options& options) {
    if (!option_given(options, &Options::chrom, "-chrom") || options.chrom.empty()) return Genome_region{};
    return parse_region(options.chrom);
}

Weight_choice run_weights(const Options& options) { return parse_weight_choice(options.weight); }

Target_settings target_settings(const Options& options, const Run_plan& plan) {
    Target_settings settings;
    settings.balance = options.balance == "0" || uses_raw_counts(run_weights(options)) ? Balance_mode::raw
                       : options.balance == "1"                                        ? Balance_mode::full
                                                : Balance_mode::limited;
    settings.choose_alpha = plan.exponent == Exponent_rule::chosen;
    settings.holdout_share = plan.holdout_share;
    settings.alpha_by_sparsity = plan.exponent == Exponent_rule::by_sparsity;
    if (!settings.choose_alpha) settings.alpha = given_exponent(options);
    settings.complete = plan.completes;
    settings.two_stage = plan.two_stage;
    settings.expansion_scale = 10.0 * options.expansion_index;
    settings.threads = plan.threads;
    settings.progress = &std::cout;
    return settings;
}

// What the bins alone decide, before the long work on the contacts: the expansion's reach over the
// coarse beads, and the -pdb numbering, since every bin is a bead of the final chain.
void check_bins_of(const Options& options, const Run_plan& plan, const Contact_matrix& contacts) {
    if (plan.two_stage)
        check_expansion_reach(options.expansion_index, static_cast<int>(block_count(contacts.size)),
                              coarse_bead_size(options));
    check_pdb_numbering(options, contacts.size);
}

// The bins of the selection; pixels are read for the band only once they allow one: a cooler
// without weights is balanced by the iterative correction, over the dense matrix.
std::optional<Contact_matrix> bins_for_band(const Options& options, const Run_plan& plan,
                                            const Target_settings& settings) {
    if (!plan.band_allowed) return std::nullopt;
    Contact_matrix bins = read_cooler_pixels(options.contacts, options_region(options), {}, settings.threads,
                                             run_weights(options));
    if (bins.weights.empty() && settings.balance != Balance_mode::raw) return std::nullopt;
    return bins;
}

Contact_targets read_band_targets(const Options& options, const Run_plan& plan,
                                  const Target_settings& settings, Contact_matrix bins) {
    const Genome_region region = options_region(options);
    check_bin_count(bins.size, options.contacts, settings);
    check_bins_of(options, plan, bins);
    check_run_fits_in_memory(options.contacts, "bins", run_shape_of(options, plan.band_width),
                             static_cast<double>(bins.size));
    Band_contacts gathered = start_band_contacts(std::move(bins), plan.band_width, settings);
    read_cooler_pixels(
        options.contacts, region,
        [&gathered](std::size_t a, std::size_t b, double count) { add_pixel(gathered, a, b, count); },
        settings.threads, run_weights(options));
    return finish_band_targets(std::move(gathered), options.contacts, settings);
}

// Above this many bins a two-stage run from a cooler that keeps the dense fine matrix says what it
// will hold before it reads the pixels: gigabytes from here on.
constexpr std::size_t dense_note_bins = 8192;

}  // namespace

void announce_dense_cost(const Options& options, std::ostream& out) {
    if (!is_two_stage(options) || !is_cooler_input(options.contacts)) return;
    const std::size_t bins =
        read_cooler_pixels(options.contacts, options_region(options), {}, 1, run_weights(options)).size;
    if (bins <= dense_note_bins) return;
    const double bytes = run_peak_bytes(run_shape_of(options), static_cast<double>(bins));
    // Formatted apart: the console keeps its own precision for the lines that follow.
    std::ostringstream note;
    note << "Note: the " << bins << " bins keep a dense fine target matrix (-refine 0, -targets or a cooler "
         << "without weights): about " << std::fixed << std::setprecision(1) << bytes / 1e9
         << " GB at the peak; the refinement keeps a band of it instead";
    out << note.str() << std::endl;
}

namespace {

Contact_targets read_dense_targets(const Options& options, const Run_plan& plan,
                                   const Target_settings& settings, std::vector<std::string>& warnings) {
    const Run_shape shape = run_shape_of(options);
    announce_dense_cost(options, std::cout);
    const std::string chrom = option_given(options, &Options::chrom, "-chrom") ? options.chrom : "";
    const std::int64_t pairs_bin_size = option_named(options, "-res") ? bin_size_bp(options) : 0;
    Contact_matrix contacts =
        read_contacts(options.contacts, chrom, shape, pairs_bin_size, run_weights(options));
    check_bins_of(options, plan, contacts);
    warnings = std::move(contacts.warnings);
    return make_contact_targets(std::move(contacts), options.contacts, settings);
}

Run_inputs read_contact_inputs(const Options& options, const Run_plan& plan) {
    const Target_settings settings = target_settings(options, plan);
    std::optional<Contact_matrix> bins = bins_for_band(options, plan, settings);
    const bool banded = bins.has_value();
    std::vector<std::string> warnings;
    Contact_targets made = banded ? read_band_targets(options, plan, settings, std::move(*bins))
                                  : read_dense_targets(options, plan, settings, warnings);
    Run_inputs inputs;
    inputs.plan = plan;
    inputs.input_warnings = std::move(warnings);
    inputs.masked_bins = made.masked_bins;
    inputs.measured_pairs = static_cast<long long>(made.measured_pairs);
    inputs.zero_pair_fraction = made.zero_pair_fraction;
    inputs.weights_missing = made.weights_missing;
    inputs.balancing = made.balancing;
    inputs.alpha = made.alpha;
    inputs.alpha_scores = made.alpha_scores;
    inputs.completion_seconds = made.completion_seconds;
    if (plan.holdout_share > 0.0)
        inputs.held_out = std::make_shared<const std::vector<Held_out_pair>>(std::move(made.held_out));
    inputs.decay = std::make_shared<const std::vector<double>>(std::move(made.decay));
    if (plan.completes) {
        auto& final_measured = settings.two_stage ? inputs.fine_measured : inputs.coarse_measured;
        final_measured = std::make_shared<const Measured_pairs>(std::move(made.measured));
        if (settings.two_stage)
            inputs.coarse_measured = std::make_shared<const Measured_pairs>(std::move(made.coarse_measured));
    }
    if (!banded) check_target_matrix(made.targets, options.contacts, !settings.two_stage);
    Chain_genome genome{std::move(made.bins), std::move(made.masked), 0};
    if (settings.two_stage) {
        check_target_matrix(made.coarse_targets, options.contacts, true);
        inputs.coarse = share_targets(std::move(made.coarse_targets));
        inputs.coarse_genome = Chain_genome{std::move(made.coarse_bins), std::move(made.coarse_masked), 0};
        inputs.fine = banded ? std::make_shared<const Target_block>(made.fine_band)
                             : share_targets(std::move(made.targets));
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

// The pairs of a distance matrix given a target above 0.
Shared_measured_pairs given_pairs(const DistanceMatrix& targets) {
    Measured_pairs pairs = no_measured_pairs(targets.size());
    for (std::size_t i = 0; i < targets.size(); ++i)
        for (std::size_t j = i + 1; j < targets[i].size(); ++j)
            if (targets[i][j] > 0.0) set_measured(pairs, i, j, true);
    return std::make_shared<const Measured_pairs>(std::move(pairs));
}

// -i distances, completed only when -complete 1 asks for it; measured then names the pairs given.
Shared_targets distance_targets(DistanceMatrix targets, const Run_plan& plan, double& completion_seconds,
                                Shared_measured_pairs& measured) {
    if (plan.completes) {
        measured = given_pairs(targets);
        Phase_clock clock;
        complete_targets(targets, Completion_mode::missing_only);
        completion_seconds += clock.lap();
    }
    return share_targets(std::move(targets));
}

// The files the matrices of the run came from, for the warnings.
const std::string& coarse_source(const Options& options, const Run_plan& plan) {
    if (plan.contacts) return options.contacts;
    return plan.two_stage ? options.low_input : options.input;
}

const std::string& fine_source(const Options& options, const Run_plan& plan) {
    return plan.contacts ? options.contacts : options.input;
}

// Off-diagonal entries (i, j), both orders, with a masked bin.
long masked_pairs(const Chain_genome& genome) {
    long unmasked = 0;
    for (bool masked : genome.masked) unmasked += !masked;
    const long beads = static_cast<long>(genome.masked.size());
    return beads * (beads - 1) - unmasked * (unmasked - 1);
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

void print_exponent_choice(const Run_inputs& inputs, std::ostream& out) {
    out << "Exponent: alpha " << inputs.alpha;
    if (inputs.plan.exponent == Exponent_rule::by_sparsity) {
        out << ", from the share of pairs without contacts (" << default_contact_exponent << " up to "
            << 100.0 * sparse_exponent_start << "%, " << sparse_contact_exponent << " from "
            << 100.0 * sparse_exponent_end << "%)." << std::endl;
        return;
    }
    if (inputs.plan.exponent == Exponent_rule::by_stages) {
        out << ", from the number of stages (" << default_contact_exponent << " in one stage, "
            << two_stage_contact_exponent << " in two)." << std::endl;
        return;
    }
    if (inputs.plan.exponent == Exponent_rule::given) {
        out << ", as -alpha gives it." << std::endl;
        return;
    }
    if (inputs.alpha_scores.empty()) {
        out << ", too few measured pairs to choose by held-out prediction." << std::endl;
        return;
    }
    out << ", chosen by held-out prediction (-Spearman of hidden contacts:";
    for (std::size_t k = 0; k < inputs.alpha_scores.size(); ++k) {
        std::ostringstream score;
        score << std::fixed << std::setprecision(3) << inputs.alpha_scores[k];
        out << (k ? ", " : " ") << "alpha " << candidate_exponents[k] << " " << score.str();
    }
    out << ")." << std::endl;
}

void print_contact_summary(const Options& options, const Run_inputs& inputs, std::ostream& out) {
    const std::size_t bins = inputs.plan.two_stage ? inputs.fine->size() : inputs.coarse->size();
    out << "Contacts: " << bins << " bins, " << inputs.masked_bins << " masked; "
        << 100.0 * inputs.zero_pair_fraction << "% of pairs without contacts"
        << (inputs.plan.completes ? "; pairs with fewer than " + std::to_string(int(reliable_count)) +
                                        " contacts given a target by shortest paths"
                                  : "")
        << "; " << balancing_text(inputs.balancing) << "." << std::endl;
    print_exponent_choice(inputs, out);
    print_masked_share_warning(inputs.masked_bins, bins, out);
    if (inputs.weights_missing)
        out << "Warning: "
            << file_message(options.contacts,
                            "has no weight column; its counts are balanced by iterative correction")
            << std::endl;
    for (const std::string& warning : inputs.input_warnings) out << warning << std::endl;
}

bool write_matrix_and_bins(const std::string& path, const std::string& bins_path, const Target_block& targets,
                           const Chain_genome& genome) {
    if (!write_output_file(path, [&](std::ostream& out) { write_target_matrix(out, targets); })) return false;
    if (bins_path.empty() || genome.bins.empty()) return true;
    return write_output_file(bins_path, [&](std::ostream& out) { write_bead_bins(out, genome); });
}

}  // namespace

Run_inputs read_inputs(const Options& options, const Run_plan& plan) {
    if (plan.contacts) return read_contact_inputs(options, plan);
    Run_shape shape = run_shape_of(options);
    if (!plan.two_stage) {
        DistanceMatrix coarse = read_correlation2_for_run(options.input, shape);
        check_coarse_rows(coarse, options.input);
        check_target_matrix(coarse, options.input, true);
        Run_inputs inputs;
        inputs.plan = plan;
        inputs.measured_pairs = positive_pairs(coarse);
        inputs.coarse =
            distance_targets(std::move(coarse), plan, inputs.completion_seconds, inputs.coarse_measured);
        inputs.fine = share_targets(DistanceMatrix());
        return inputs;
    }
    // The coarse matrix alone first: the fine one's size is known only from its own file.
    Run_shape coarse_alone = shape;
    coarse_alone.two_stage = false;
    DistanceMatrix coarse = read_correlation2_for_run(options.low_input, coarse_alone);
    check_coarse_rows(coarse, options.low_input);
    check_target_matrix(coarse, options.low_input, true);
    shape.coarse_beads = coarse.size();
    DistanceMatrix fine = read_correlation2_for_run(options.input, shape);
    check_two_stage_sizes(static_cast<int>(coarse.size()), static_cast<int>(fine.size()));
    check_expansion_reach(options.expansion_index, static_cast<int>(coarse.size()));
    check_target_matrix(fine, options.input, false);
    Run_inputs inputs;
    inputs.plan = plan;
    inputs.measured_pairs = positive_pairs(fine);
    inputs.coarse =
        distance_targets(std::move(coarse), plan, inputs.completion_seconds, inputs.coarse_measured);
    inputs.fine = distance_targets(std::move(fine), plan, inputs.completion_seconds, inputs.fine_measured);
    return inputs;
}

void announce_run(const Options& options, const Run_inputs& inputs, std::ostream& out) {
    const Target_block& coarse = *inputs.coarse;
    const int bead_count = static_cast<int>(coarse.size());
    if (!inputs.plan.two_stage) {
        print_single_stage_opening(out, options.resolution, bead_count);
    } else {
        print_two_stage_opening(out, options.resolution, coarse_bead_size(options), bead_count,
                                static_cast<int>(inputs.fine->size()));
    }
    print_unknown_option_warnings(out, options.unknown);
    for (const std::string& warning : options.scan_warnings) print_warning_line(out, warning);
    if (inputs.plan.contacts) print_contact_summary(options, inputs, out);
    // The pairs of masked bins carry no target by design; the Contacts: line counts those bins.
    print_unrestrained_warning(out, coarse_source(options, inputs.plan),
                               count_unrestrained_pairs(coarse) - masked_pairs(inputs.coarse_genome));
    // A band leaves the far pairs unrestrained by design.
    if (inputs.plan.two_stage && inputs.fine->band_width() == 0)
        print_unrestrained_warning(out, fine_source(options, inputs.plan),
                                   count_unrestrained_pairs(*inputs.fine) - masked_pairs(inputs.fine_genome));
    if (inputs.masked_bins == 0) print_free_bead_warning(out, coarse, bead_count, options.cost);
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
    if (!inputs.plan.two_stage)
        return write_matrix_and_bins(files.matrix, files.bins, *inputs.coarse, inputs.coarse_genome);
    if (!write_matrix_and_bins(files.matrix, files.bins, *inputs.fine, inputs.fine_genome)) return false;
    return files.coarse_matrix.empty() || write_matrix_and_bins(files.coarse_matrix, files.coarse_bins,
                                                                *inputs.coarse, inputs.coarse_genome);
}

Run_record start_record(int argc, char** argv, const Options& options, const Run_inputs& inputs) {
    Run_record record;
    record.version = chromlat_version;
    record.exact_kernel = selected_cost_kernels().name;
    record.estimate_kernel = selected_cost_change_kernels().name;
    record.command_line.assign(argv, argv + argc);
    record.bin_size = bin_size_bp(options);
    const Run_plan& plan = inputs.plan;
    record.plan = plan_record(plan, inputs.fine->band_width());
    record.stage_count = plan.two_stage ? 2 : 1;
    if (plan.two_stage) {
        record.inputs.push_back(
            {coarse_source(options, inputs.plan), static_cast<int>(inputs.coarse->size())});
        record.inputs.push_back({fine_source(options, inputs.plan), static_cast<int>(inputs.fine->size())});
    } else {
        record.inputs.push_back(
            {coarse_source(options, inputs.plan), static_cast<int>(inputs.coarse->size())});
    }
    record.genome = final_of(options, inputs.coarse_genome, inputs.fine_genome);
    record.measured_pairs = inputs.measured_pairs;
    record.coarse_measured = inputs.coarse_measured;
    record.fine_measured = inputs.fine_measured;
    if (plan.contacts) {
        record.contact_alpha = inputs.alpha;
        record.contact_balance =
            Balance_record{balance_mode_name(inputs.balancing.mode), weight_source_name(inputs.balancing),
                           inputs.balancing.weight_name};
    }
    for (std::size_t k = 0; k < inputs.alpha_scores.size(); ++k)
        record.alpha_scores.emplace_back(candidate_exponents[k], inputs.alpha_scores[k]);
    if (!record.alpha_scores.empty()) record.alpha_chosen_by = "held-out prediction";
    if (plan.contacts &&
        (plan.exponent == Exponent_rule::by_sparsity || plan.exponent == Exponent_rule::by_stages))
        record.alpha_chosen_by = exponent_rule_name(plan.exponent);
    record.parameters = effective_parameters(options, inputs.alpha);
    record.data_decay = inputs.decay;
    if (plan.holdout_share > 0.0) {
        record.holdout_share = plan.holdout_share;
        record.held_out_pairs = inputs.held_out;
    }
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
