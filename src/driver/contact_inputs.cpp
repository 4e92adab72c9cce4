/*
 * Turns a contact file into the targets and bookkeeping a run starts from. The plan is first
 * translated into target settings; then either the bins alone are read and a band of contacts
 * gathered around them, or the whole contact matrix is read densely. Both routes check the bins
 * before the costly target building and end in the same Contact_targets, whose parts are then
 * moved into Run_inputs. The chain that is finally written takes the fine slots in a two-stage run
 * and the coarse slots in a one-stage run.
 */
#include "chromlat/driver/contact_inputs.h"

#include <iostream>
#include <optional>
#include <sstream>
#include <utility>

#include "chromlat/driver/contact_scale.h"
#include "chromlat/driver/input_lines.h"
#include "chromlat/driver/run_memory.h"
#include "chromlat/driver/structure_outputs.h"
#include "chromlat/input/cooler_reader.h"
#include "chromlat/input/input_checks.h"
#include "chromlat/input/memory_fit.h"
#include "chromlat/input/read_contacts.h"
#include "chromlat/input/weight_choice.h"
#include "chromlat/targets/banded_balancing.h"
#include "chromlat/targets/banded_targets.h"
#include "chromlat/targets/coarse_targets.h"
#include "chromlat/targets/contact_targets.h"

namespace {

// Raw counts win over the plan's balance choice: with raw weights even a balance of "1" gives raw
// mode. Any balance other than "0" or "1" gives the limited mode.
Target_settings target_settings(const Options& options, const Run_plan& plan) {
    Target_settings settings;
    settings.balance = plan.balance == "0" || uses_raw_counts(plan.weights) ? Balance_mode::raw
                       : plan.balance == "1"                                ? Balance_mode::full
                                                                            : Balance_mode::limited;
    settings.choose_alpha = plan.exponent == Exponent_rule::chosen;
    settings.holdout_share = plan.holdout_share;
    settings.alpha_by_sparsity = plan.exponent == Exponent_rule::by_sparsity;
    // When alpha is to be chosen from the data, the plan's fixed value is not copied and the
    // settings keep their default.
    if (!settings.choose_alpha) settings.alpha = plan.fixed_alpha;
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
    // The reach is tested against the number of coarse blocks, not of bins, because the expansion
    // starts from coarse beads.
    if (plan.two_stage)
        check_expansion_reach(options.expansion_index, static_cast<int>(block_count(contacts.size)),
                              coarse_bead_size(options));
    check_pdb_numbering(options, plan, contacts.size);
}

// The bins of the selection, when the plan allows a band.
std::optional<Contact_matrix> bins_for_band(const Options& options, const Run_plan& plan,
                                            const Target_settings& settings) {
    // An empty result is the signal for the dense route. Otherwise the reader gets an empty pixel
    // callback, so this pass yields the bins and their weights while the pixels wait for
    // gather_band.
    if (!plan.band_allowed) return std::nullopt;
    return read_cooler_pixels(options.contacts, contact_region(options), {}, settings.threads, plan.weights);
}

// The band's contacts from the pixels; a cooler without weights keeps its pixels for the
// iterative correction first.
Band_contacts gather_band(const Options& options, const Run_plan& plan, const Target_settings& settings,
                          Contact_matrix bins) {
    const Genome_region region = contact_region(options);
    // With weights in the file, or raw counts wanted, each pixel can go straight into the band as
    // it is read. Otherwise the correction has to come first, so the pixels are held until all are
    // in.
    if (!bins.weights.empty() || settings.balance == Balance_mode::raw) {
        Band_contacts gathered = start_band_contacts(std::move(bins), plan.band_width, settings);
        read_cooler_pixels(
            options.contacts, region,
            [&gathered](std::size_t a, std::size_t b, double count) { add_pixel(gathered, a, b, count); },
            settings.threads, plan.weights);
        return gathered;
    }
    // The size and pixel count are taken from bins here, before bins is moved into the correction
    // below.
    Kept_pixels pixels = start_kept_pixels(bins.size, bins.row_pixels);
    read_cooler_pixels(
        options.contacts, region,
        [&pixels](std::size_t a, std::size_t b, double count) { keep_pixel(pixels, a, b, count); },
        settings.threads, plan.weights);
    return corrected_band_contacts(std::move(bins), std::move(pixels), plan.band_width, settings);
}

// Runs the cheap checks first: bin count, expansion reach, numbering and memory are all settled
// before gather_band reads a pixel.
Contact_targets read_band_targets(const Options& options, const Run_plan& plan,
                                  const Target_settings& settings, Contact_matrix bins) {
    check_bin_count(bins.size, options.contacts, settings);
    check_bins_of(options, plan, bins);
    Run_shape shape = run_shape_of(plan, plan.band_width);
    // Uses the same condition under which gather_band keeps the pixels, so the memory estimate
    // includes them exactly when they are held. The two conditions must change together.
    if (bins.weights.empty() && settings.balance != Balance_mode::raw)
        shape.kept_pixels = static_cast<double>(bins.row_pixels);
    check_run_fits_in_memory(options.contacts, "bins", shape, static_cast<double>(bins.size));
    Target_settings opened = settings;
    // The opening text needs the bin count, known only once the bins are read, so it is added to a
    // copy of the settings.
    opened.opening = contact_opening(options, plan, bins.size);
    return finish_band_targets(gather_band(options, plan, settings, std::move(bins)), options.contacts,
                               opened);
}

// Reads the contacts in one call, with no separate pass for the bins, so the bin checks follow the
// read but still precede the target building. The reader's warnings go back through the last
// parameter, which the band route leaves empty.
Contact_targets read_dense_targets(const Options& options, const Run_plan& plan,
                                   const Target_settings& settings, std::vector<std::string>& warnings) {
    const Run_shape shape = run_shape_of(plan);
    const std::string chrom = option_given(options, &Options::chrom, "-chrom") ? options.chrom : "";
    // A bin size is passed on only when -res was named; 0 tells the reader that none was asked
    // for.
    const std::int64_t pairs_bin_size = option_named(options, "-res") ? bin_size_bp(options) : 0;
    Contact_matrix contacts = read_contacts(options.contacts, chrom, shape, pairs_bin_size, plan.weights);
    check_bins_of(options, plan, contacts);
    // Taken out before contacts is moved into make_contact_targets at the end.
    warnings = std::move(contacts.warnings);
    Target_settings opened = settings;
    std::ostringstream opening;
    opening << contact_opening(options, plan, contacts.size);
    announce_dense_cost(options, plan, opening);
    opened.opening = opening.str();
    return make_contact_targets(std::move(contacts), options.contacts, opened);
}

}  // namespace

// Whether bins holds a value decides the route, and the same answer later decides which checks and
// which form of fine targets apply. The members of made are moved out one after another, so each
// must be read before its move.
Run_inputs read_contact_inputs(const Options& options, const Run_plan& plan) {
    const Target_settings settings = target_settings(options, plan);
    std::optional<Contact_matrix> bins = bins_for_band(options, plan, settings);
    const bool banded = bins.has_value();
    std::vector<std::string> warnings;
    Contact_targets made = banded ? read_band_targets(options, plan, settings, std::move(*bins))
                                  : read_dense_targets(options, plan, settings, warnings);
    Run_inputs inputs;
    inputs.input_warnings = std::move(warnings);
    inputs.masked_bins = made.masked_bins;
    inputs.measured_pairs = static_cast<long long>(made.measured_pairs);
    inputs.zero_pair_fraction = made.zero_pair_fraction;
    inputs.weights_missing = made.weights_missing;
    inputs.balancing = made.balancing;
    inputs.alpha = made.alpha;
    inputs.alpha_scores = made.alpha_scores;
    inputs.completion_seconds = made.completion_seconds;
    // Without a held-out share the pointer is left unset, so readers have to allow for its
    // absence.
    if (plan.holdout_share > 0.0)
        inputs.held_out = std::make_shared<const std::vector<Held_out_pair>>(std::move(made.held_out));
    inputs.decay = std::make_shared<const std::vector<double>>(std::move(made.decay));
    if (plan.completes) {
        // The measured pairs belong to the final chain, which is the fine one in two stages and
        // the coarse one in one stage. Two stages also store a separate set for the coarse chain.
        auto& final_measured = settings.two_stage ? inputs.fine_measured : inputs.coarse_measured;
        final_measured = std::make_shared<const Measured_pairs>(std::move(made.measured));
        if (settings.two_stage)
            inputs.coarse_measured = std::make_shared<const Measured_pairs>(std::move(made.coarse_measured));
    }
    // A band's targets are in fine_band and not in this matrix, so only the dense route has it
    // checked.
    if (!banded) check_target_matrix(made.targets, options.contacts, !settings.two_stage);
    Chain_genome genome{std::move(made.bins), std::move(made.masked), 0};
    if (settings.two_stage) {
        check_target_matrix(made.coarse_targets, options.contacts, true);
        inputs.coarse = share_targets(std::move(made.coarse_targets));
        inputs.coarse_genome = Chain_genome{std::move(made.coarse_bins), std::move(made.coarse_masked), 0};
        inputs.fine = banded ? std::make_shared<const Target_block>(made.fine_band)
                             : share_targets(std::move(made.targets));
        // Set for the fine chain only, since a one-stage chain has no coarse beads above it.
        genome.beads_per_coarse_bead = coarse_block;
        inputs.fine_genome = std::move(genome);
    } else {
        // A one-stage run is carried entirely in the coarse slots; the fine slot gets an empty
        // matrix instead of a null pointer.
        inputs.coarse = share_targets(std::move(made.targets));
        inputs.coarse_genome = std::move(genome);
        inputs.fine = share_targets(DistanceMatrix());
    }
    return inputs;
}
