#include "engine/fine_tuning.h"

#include <ostream>

Fine_tuning_outcome fine_tune(Simulation& simulation, double fine_temperature, std::ostream& out) {
    out << "Fine-tuning started." << std::endl;
    simulation.temperature = fine_temperature;
    out << "Temperature:" << fine_temperature << std::endl;
    Fine_tuning_outcome outcome;
    auto step = [&simulation, &outcome] {
        ++outcome.steps;
        if (simulation.simulate_once(one_bead_cost_mode, fine_stage)) ++outcome.accepted;
    };
    run_fine_tuning_steps(step, simulation.fine_bead_count);
    out << "Fine-tuning is done. High-resolution structure has been successfully generated." << std::endl;
    return outcome;
}
