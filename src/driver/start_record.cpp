/*
 * Begins a Run_record with what is known before a chain moves, reading settled values such as the
 * plan, the exponent and the bead counts from the inputs. note_reading then adds the first phases.
 * anneal_structure and write_outputs later extend a record of this kind with stages, further
 * phases and scores, which is why no seed or result is set here.
 */
#include "chromlat/driver/start_record.h"

#include "chromlat/driver/contact_scale.h"
#include "chromlat/driver/final_chain.h"
#include "chromlat/driver/run_parameters.h"
#include "chromlat/driver/version.h"
#include "chromlat/engine/cost_change_estimate.h"
#include "chromlat/engine/cost_kernels.h"
#include "chromlat/targets/exponent_choice.h"

Run_record start_record(int argc, char** argv, const Options& options, const Run_inputs& inputs) {
    Run_record record;
    record.version = chromlat_version;
    record.exact_kernel = selected_cost_kernels().name;
    record.estimate_kernel = selected_cost_change_kernels().name;
    record.command_line.assign(argv, argv + argc);
    record.bin_size = bin_size_bp(options);
    const Run_plan& plan = inputs.plan;
    // The fine targets are dereferenced in a single stage too, so the pointer must hold a matrix
    // even then, if only an empty one.
    record.plan = plan_record(plan, inputs.fine->band_width());
    record.stage_count = plan.two_stage ? 2 : 1;
    record.inputs.push_back({coarse_source(options, plan), static_cast<int>(inputs.coarse->size())});
    if (plan.two_stage)
        record.inputs.push_back({fine_source(options, plan), static_cast<int>(inputs.fine->size())});
    record.genome = final_of(inputs.plan, inputs.coarse_genome, inputs.fine_genome);
    // score_stages reads the two measured sets back from the record to score measured and filled
    // pairs apart.
    record.measured_pairs = inputs.measured_pairs;
    record.coarse_measured = inputs.coarse_measured;
    record.fine_measured = inputs.fine_measured;
    if (plan.contacts) {
        record.contact_alpha = inputs.alpha;
        record.contact_balance =
            Balance_record{balance_mode_name(inputs.balancing.mode), weight_source_name(inputs.balancing),
                           inputs.balancing.weight_name};
    }
    // Scores and candidates are matched by position, so there must be no more scores than
    // candidates, in the same order. Without a comparison the list is empty and nothing is added.
    for (std::size_t k = 0; k < inputs.alpha_scores.size(); ++k)
        record.alpha_scores.emplace_back(candidate_exponents[k], inputs.alpha_scores[k]);
    // The chosen rule is recognised by its scores, the sparsity and stage rules by the plan; a
    // given exponent leaves the field untouched.
    if (!record.alpha_scores.empty()) record.alpha_chosen_by = "held-out prediction";
    if (plan.contacts &&
        (plan.exponent == Exponent_rule::by_sparsity || plan.exponent == Exponent_rule::by_stages))
        record.alpha_chosen_by = exponent_rule_name(plan.exponent);
    record.parameters = effective_parameters(options, inputs.plan, inputs.alpha);
    record.data_decay = inputs.decay;
    // write_outputs scores the hidden pairs when it finds them in the record, so they are handed
    // over only when a share was held out.
    if (plan.holdout_share > 0.0) {
        record.holdout_share = plan.holdout_share;
        record.held_out_pairs = inputs.held_out;
    }
    return record;
}

void note_reading(Run_record& record, const Run_inputs& inputs, Phase_clock& clock) {
    // The lap includes the completion, which is taken out so that the phases do not count it
    // twice: a lap of 12 seconds with 3 of completion gives 9 for reading and 3 for completion.
    const double seconds = clock.lap();
    record.phases.push_back({"reading", seconds - inputs.completion_seconds});
    if (inputs.completion_seconds > 0.0) record.phases.push_back({"completion", inputs.completion_seconds});
}
