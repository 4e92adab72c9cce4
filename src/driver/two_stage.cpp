/*
 * Covers the steps after the coarse annealing, which are expansion, fine-tuning and writing the
 * result, with progress on standard output. They share one simulation and run in that order, since
 * fine-tuning takes its step count from fine_bead_count and the writer reads fine_chain.
 */
#include "driver/two_stage.h"

#include <fstream>
#include <iostream>

#include "output/fine_chain_writer.h"

void expand_coarse_chain(Simulation& simulation, double resolution) {
    std::cout << "A structure at 500 kb resolution has been generated. Expanding the beads for a "
                 "high-resolution structure."
              << std::endl;
    simulation.expand_list(resolution);
}

void fine_tune(Simulation& simulation, double fine_temperature) {
    std::cout << "Fine-tuning started." << std::endl;
    simulation.temperature = fine_temperature;
    std::cout << "Temperature:" << fine_temperature << std::endl;
    auto step = [&simulation] { simulation.simulate_once(2, 2); };
    // Five steps per fine bead: 1000 beads give 5000 steps, all started after the temperature is
    // set above.
    run_fine_tuning_steps(step, simulation.fine_bead_count);
    std::cout << "Fine-tuning is done. High-resolution structure has been successfully generated."
              << std::endl;
}

bool write_high_resolution(const Simulation& simulation, const std::string& path) {
    std::ofstream file(path, std::ios::out | std::ios::trunc);
    if (!file.is_open()) {
        std::cout << "Unable to open the output the cost file ";
        write_fine_chain(std::cout, simulation.fine_chain);
        std::cout.flush();
        return false;
    }
    write_fine_chain(file, simulation.fine_chain);
    file.close();
    return true;
}
