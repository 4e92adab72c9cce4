/*
 * Prints the lines that open a run and describe its inputs. announce_run joins the two halves,
 * announce_opening and announce_inputs, for a whole transcript; contact_opening gives the first
 * half as text when only the bin count is known, so its bead counts must match the sizes of the
 * targets built later. Warnings about pairs without targets first deduct the pairs that masked
 * bins explain.
 */
#include "chromlat/driver/input_lines.h"

#include <iomanip>
#include <sstream>

#include "chromlat/driver/opening_lines.h"
#include "chromlat/engine/cost.h"
#include "chromlat/expansion/expand_list.h"
#include "chromlat/messages/fatal.h"
#include "chromlat/targets/coarse_targets.h"
#include "chromlat/targets/completion.h"
#include "chromlat/targets/contact_targets.h"
#include "chromlat/targets/exponent_choice.h"

namespace {

// Off-diagonal entries (i, j), both orders, with a masked bin.
long masked_pairs(const Chain_genome& genome) {
    // Takes the entries between two unmasked bins away from all off-diagonal ones: 5 bins with 2
    // masked give 20 - 6 = 14. An empty mask list gives 0, so callers then deduct nothing. Both
    // orders are counted to match the unrestrained count it is subtracted from.
    long unmasked = 0;
    for (bool masked : genome.masked) unmasked += !masked;
    const long beads = static_cast<long>(genome.masked.size());
    return beads * (beads - 1) - unmasked * (unmasked - 1);
}

// From this share of masked bins on, most beads are placed by the chain alone, not by data.
constexpr double masked_share_warning = 0.5;

void print_masked_share_warning(std::size_t masked, std::size_t bins, std::ostream& out) {
    const double share = static_cast<double>(masked) / static_cast<double>(bins);
    // The limit itself warns: 50 masked of 100 bins prints 50%.
    if (share < masked_share_warning) return;
    out << "Warning: " << masked << " of " << bins << " bins (" << 100.0 * share
        << "%) are masked (no weight or no contacts); their beads follow the chain, not the data"
        << std::endl;
}

// Each branch finishes the sentence begun by the first line. What remains after the three tested
// rules is reported as held-out prediction, and an empty score list there means that too few pairs
// were measured to choose.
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
    // Score k belongs to candidate k, so alpha_scores must follow the order of candidate_exponents
    // and be no longer than it.
    for (std::size_t k = 0; k < inputs.alpha_scores.size(); ++k) {
        // A stream of its own, so that fixed notation and three decimals do not stick to out and
        // change the numbers printed later.
        std::ostringstream score;
        score << std::fixed << std::setprecision(3) << inputs.alpha_scores[k];
        out << (k ? ", " : " ") << "alpha " << candidate_exponents[k] << " " << score.str();
    }
    out << ")." << std::endl;
}

void print_contact_summary(const Options& options, const Run_inputs& inputs, std::ostream& out) {
    // The bins of the final chain, which are the fine targets in two stages.
    const std::size_t bins = inputs.plan.two_stage ? inputs.fine->size() : inputs.coarse->size();
    out << "Contacts: " << bins << " bins, " << inputs.masked_bins << " masked; "
        << 100.0 * inputs.zero_pair_fraction << "% of pairs without contacts"
        << (inputs.plan.completes
                ? "; pairs with fewer than " + std::to_string(int(reliable_count_of(inputs.plan.two_stage))) +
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

}  // namespace

// fine_bead_count is used in two stages only; contact_opening passes the bin count for it either
// way.
void announce_opening(const Options& options, bool two_stage, int bead_count, int fine_bead_count,
                      std::ostream& out) {
    if (!two_stage) {
        print_single_stage_opening(out, options.resolution, bead_count);
    } else {
        print_two_stage_opening(out, options.resolution, coarse_bead_size(options), bead_count,
                                fine_bead_count);
    }
    print_unknown_option_warnings(out, options.unknown);
    for (const std::string& warning : options.scan_warnings) print_warning_line(out, warning);
}

std::string contact_opening(const Options& options, const Run_plan& plan, std::size_t bins) {
    std::ostringstream lines;
    // Works without any target matrix: in two stages the coarse count is derived from the bins by
    // block_count.
    const std::size_t beads = plan.two_stage ? block_count(bins) : bins;
    announce_opening(options, plan.two_stage, static_cast<int>(beads), static_cast<int>(bins), lines);
    return lines.str();
}

void announce_run(const Options& options, const Run_inputs& inputs, std::ostream& out) {
    announce_opening(options, inputs.plan.two_stage, static_cast<int>(inputs.coarse->size()),
                     static_cast<int>(inputs.fine->size()), out);
    announce_inputs(options, inputs, out);
}

// Both target pointers are dereferenced whatever the number of stages, so a single-stage run needs
// a fine block too, even an empty one.
void announce_inputs(const Options& options, const Run_inputs& inputs, std::ostream& out) {
    const Target_block& coarse = *inputs.coarse;
    const int bead_count = static_cast<int>(coarse.size());
    if (inputs.plan.contacts) print_contact_summary(options, inputs, out);
    // The pairs of masked bins carry no target by design; the Contacts: line counts those bins.
    print_unrestrained_warning(out, coarse_source(options, inputs.plan),
                               count_unrestrained_pairs(coarse) - masked_pairs(inputs.coarse_genome));
    // A band leaves the far pairs unrestrained by design.
    if (inputs.plan.two_stage && inputs.fine->band_width() == 0)
        print_unrestrained_warning(out, fine_source(options, inputs.plan),
                                   count_unrestrained_pairs(*inputs.fine) - masked_pairs(inputs.fine_genome));
    // Beads of masked bins follow the chain by design, so this warning is kept for inputs without
    // masked bins.
    if (inputs.masked_bins == 0) print_free_bead_warning(out, coarse, bead_count, options.cost);
    print_warning_line(out, uneven_expansion_warning(bead_count, static_cast<int>(inputs.fine->size()),
                                                     coarse_bead_size(options)));
}
