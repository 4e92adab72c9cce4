/*
 * Resolves the options into one Run_plan and puts that plan into the report's words. plan_run
 * fills the fields in an order that matters: refines builds on two_stage, and band_allowed reads
 * the holdout share and the planned files, so these must be set first. exponent_rule picks how the
 * exponent is set, and plan_record names that rule through exponent_rule_name.
 */
#include "chromlat/driver/run_plan.h"

#include <algorithm>

#include "chromlat/driver/contact_scale.h"
#include "chromlat/driver/ensemble_files.h"
#include "chromlat/driver/output_check.h"
#include "chromlat/engine/embedded_start.h"
#include "chromlat/ensemble/ensemble_size.h"
#include "chromlat/input/cooler_reader.h"
#include "chromlat/scoring/fit_scores.h"

namespace {

// The first test that holds wins, so the order ranks the rules; an exponent counts as given only
// when none of the three applies.
Exponent_rule exponent_rule(const Options& options) {
    if (chooses_exponent(options)) return Exponent_rule::chosen;
    if (exponent_by_sparsity(options)) return Exponent_rule::by_sparsity;
    if (exponent_by_stages(options)) return Exponent_rule::by_stages;
    return Exponent_rule::given;
}

}  // namespace

Planned_files planned_files(const Options& options) {
    Planned_files files;
    files.pdb = names_output_file(options.pdb_output);
    files.cif = names_output_file(options.cif_output);
    files.table = names_output_file(options.table_output);
    files.png = names_output_file(options.png_output);
    files.report = names_output_file(options.report_output);
    files.held_out_table = writes_held_out_table(options);
    files.ensemble = writes_ensemble(options);
    files.targets = option_given(options, &Options::targets, "-targets");
    return files;
}

// The held-out table, the ensemble and the -targets files do not count. write_structure_outputs
// returns at once when this is false, so a held-out table is written only together with one of
// these five.
bool shows_fit_scores(const Planned_files& files) {
    return files.pdb || files.cif || files.png || files.table || files.report;
}

const char* exponent_rule_name(Exponent_rule rule) {
    switch (rule) {
        case Exponent_rule::chosen:
            return "held-out prediction";
        case Exponent_rule::by_sparsity:
            return "share of pairs without contacts";
        case Exponent_rule::by_stages:
            return "number of stages";
        case Exponent_rule::given:
            break;
    }
    // Reached by the given rule and by a value outside the enumeration. With no default label, a
    // compiler can warn when a new rule has no case.
    return "given";
}

Run_plan plan_run(const Options& options) {
    Run_plan plan;
    plan.two_stage = is_two_stage(options);
    plan.contacts = uses_contacts(options);
    plan.completes = completes_targets(options);
    // A single-stage run has no fine chain to refine, so refines is false there whatever the
    // option says, and refines_in_segments falls with it.
    plan.refines = plan.two_stage && refines(options);
    plan.refines_in_segments = plan.refines && refines_in_segments(options);
    plan.finishes = finishes(options);
    plan.embeds = embeds_start(options);
    plan.embed_min_beads = options.embed == "auto" ? embedded_start_min_beads : 0;
    // Stays 0.0 without a holdout, which band_allowed below and start_record read as no hidden
    // pairs.
    if (holds_out(options)) plan.holdout_share = options.holdout;
    plan.files = planned_files(options);
    // One failing condition keeps the fine targets dense: a holdout share of 0.1 is enough, with
    // everything else in place. This is only a permission; whether a band was kept is read later
    // from the width of the targets themselves.
    plan.band_allowed = plan.contacts && plan.two_stage && plan.refines && plan.holdout_share == 0.0 &&
                        !plan.files.targets && plan.completes && is_cooler_input(options.contacts);
    // The wider of the two reaches, so that both the refinement and the local fit find their pairs
    // inside the band: a window of 30 and a separation of 50 would give 50. It is set even when no
    // band is allowed, so it does not tell that one exists.
    plan.band_width = static_cast<std::size_t>(std::max(options.refine_window, local_pair_separation));
    plan.exponent = exponent_rule(options);
    // Under the chosen rule the exponent is known only after the candidates have been compared, so
    // fixed_alpha keeps its 0.0 and must not be used.
    if (plan.exponent != Exponent_rule::chosen) plan.fixed_alpha = given_exponent(options);
    if (plan.contacts) {
        plan.balance = options.balance;
        plan.weight = options.weight;
        plan.weights = contact_weights(options);
    }
    Ensemble_size size;
    read_ensemble_size(options.runs, options.threads, available_cores(), size);
    plan.threads = size.threads;
    plan.runs = size.runs;
    return plan;
}

Plan_record plan_record(const Run_plan& plan, std::size_t fine_band_width) {
    Plan_record record;
    record.stages = plan.two_stage ? 2 : 1;
    record.targets = plan.contacts ? "contacts" : "distances";
    // A single stage gives "none" before the width is looked at; in two stages a width of 200
    // gives "band" and 0 gives "dense". The width is the caller's, from the targets as read,
    // because plan.band_width is set for dense runs too.
    record.fine_targets = !plan.two_stage ? "none" : fine_band_width > 0 ? "band" : "dense";
    if (fine_band_width > 0) record.band_width = static_cast<long long>(fine_band_width);
    record.fine_chain_finish = !plan.two_stage ? "" : plan.refines ? "refinement" : "fine-tuning";
    record.continuous_finish = plan.finishes;
    record.embedded_start = plan.embeds;
    record.completion = plan.completes;
    record.holdout = plan.holdout_share;
    if (plan.contacts) {
        record.exponent = exponent_rule_name(plan.exponent);
        record.balance = plan.balance;
        record.weight = plan.weight;
    }
    record.threads = plan.threads;
    return record;
}
