/*
 * Builds the ordered list of named settings that start_record stores in a run's record. The
 * settings common to one and two stages come first, then the two-stage, completion and contact
 * groups, and last the finish and the embedding, each group only where it applies. Whatever the
 * plan has resolved is read from the plan, the rest from the options.
 */
#include "chromlat/driver/run_parameters.h"

namespace {

void add_two_stage_parameters(const Options& options, const Run_plan& plan,
                              std::vector<Parameter_record>& parameters) {
    parameters.push_back({"e", options.expansion_index});
    parameters.push_back({"refine", plan.refines});
    if (plan.refines) {
        parameters.push_back({"rwindow", static_cast<long long>(options.refine_window)});
        parameters.push_back({"rsweeps", static_cast<long long>(options.refine_sweeps)});
        parameters.push_back({"rt", options.refine_t0});
        parameters.push_back({"refine_segments", plan.refines_in_segments});
    } else {
        // The refinement returns before the fine-tuning would start, so t2 acts only on a run that
        // does not refine; the two branches never record both.
        parameters.push_back({"t2", options.fine_temperature});
    }
}

void add_contact_parameters(const Options& options, const Run_plan& plan, double alpha,
                            std::vector<Parameter_record>& parameters) {
    if (option_given(options, &Options::chrom, "-chrom")) parameters.push_back({"chrom", options.chrom});
    parameters.push_back({"balance", plan.balance});
    parameters.push_back({"alpha", alpha});
}

}  // namespace

std::vector<Parameter_record> effective_parameters(const Options& options, const Run_plan& plan,
                                                   double contact_alpha) {
    std::vector<Parameter_record> parameters{
        {"res", options.resolution},     {"stages", static_cast<long long>(plan.two_stage ? 2 : 1)},
        {"t", options.temperature},      {"cost", static_cast<long long>(options.cost)},
        {"d1", options.move_bond_limit}, {"exclude", options.exclude},
    };
    if (plan.two_stage) add_two_stage_parameters(options, plan, parameters);
    parameters.push_back({"complete", plan.completes});
    if (plan.contacts) add_contact_parameters(options, plan, contact_alpha, parameters);
    // These two are recorded only when on, unlike "complete", which is recorded either way: a
    // missing entry means off.
    if (plan.finishes) parameters.push_back({"finish", true});
    if (plan.embeds) parameters.push_back({"embed", true});
    return parameters;
}
