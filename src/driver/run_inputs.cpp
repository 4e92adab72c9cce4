/*
 * Chooses by the plan where the matrices come from: one contacts file for both levels, or distance
 * files.
 */
#include "chromlat/driver/run_inputs.h"

#include "chromlat/driver/contact_inputs.h"
#include "chromlat/driver/distance_inputs.h"
#include "chromlat/driver/final_chain.h"

Run_inputs read_inputs(const Options& options, const Run_plan& plan) {
    Run_inputs inputs =
        plan.contacts ? read_contact_inputs(options, plan) : read_distance_inputs(options, plan);
    inputs.plan = plan;
    return inputs;
}

// Returns a reference into options, which must outlive its use.
const std::string& coarse_source(const Options& options, const Run_plan& plan) {
    if (plan.contacts) return options.contacts;
    return plan.two_stage ? options.low_input : options.input;
}

const std::string& fine_source(const Options& options, const Run_plan& plan) {
    return plan.contacts ? options.contacts : options.input;
}

// Dereferences the chosen matrix, so the inputs must have been read.
std::size_t final_bead_count(const Run_inputs& inputs) {
    return final_of(inputs.plan, inputs.coarse, inputs.fine)->size();
}
