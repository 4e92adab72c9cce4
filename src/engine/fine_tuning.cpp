/*
 * Runs the fine-tuning stage between one opening and one closing line on out, either as
 * single-bead steps at a fixed temperature or by handing the whole chain to the refinement.
 */
#include "chromlat/engine/fine_tuning.h"

#include <ostream>

namespace {

const char* const fine_tuning_started = "Fine-tuning started.";
const char* const fine_tuning_done =
    "Fine-tuning is done. High-resolution structure has been successfully generated.";

}  // namespace

Fine_tuning_outcome fine_tune(Simulation& simulation, double fine_temperature, std::ostream& out) {
    out << fine_tuning_started << std::endl;
    // Stays set in simulation after the return; the earlier temperature is not put back.
    simulation.temperature = fine_temperature;
    out << "Temperature:" << fine_temperature << std::endl;
    Fine_tuning_outcome outcome;
    // Needs a name, since run_fine_tuning_steps takes its step by non-const reference, to which a
    // temporary would not bind.
    auto step = [&simulation, &outcome] {
        ++outcome.steps;
        if (simulation.simulate_once(one_bead_cost_mode, fine_stage)) ++outcome.accepted;
    };
    run_fine_tuning_steps(step, simulation.fine_bead_count);
    out << fine_tuning_done << std::endl;
    return outcome;
}

Refinement_outcome fine_tune_by_refinement(Simulation& simulation, const Refinement_settings& settings,
                                           std::ostream& out) {
    out << fine_tuning_started << std::endl;
    const Refinement_outcome outcome = refine_fine_chain(simulation, settings, out);
    out << fine_tuning_done << std::endl;
    return outcome;
}
