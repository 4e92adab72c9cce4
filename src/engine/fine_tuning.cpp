#include "engine/fine_tuning.h"

#include <ostream>

void fine_tune(Simulation& simulation, double fine_temperature, std::ostream& out) {
    out << "Fine-tuning started." << std::endl;
    simulation.temperature = fine_temperature;
    out << "Temperature:" << fine_temperature << std::endl;
    auto step = [&simulation] { simulation.simulate_once(2, 2); };
    run_fine_tuning_steps(step, simulation.fine_bead_count);
    out << "Fine-tuning is done. High-resolution structure has been successfully generated." << std::endl;
}
