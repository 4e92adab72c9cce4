#include "engine/cooling.h"

#include <ostream>

Cooling_schedule cooling_schedule_for(int bead_count) {
    Cooling_schedule schedule;
    schedule.moves_per_level = 100 * bead_count;
    schedule.accepted_target = 10 * bead_count;
    return schedule;
}

Cooling_outcome anneal_coarse_chain(Simulation& simulation, int cost_mode, std::ostream& out) {
    out << "Initialization of the 3D structure started." << std::endl;
    while (!simulation.rand_initialize(out)) {
    }
    out << "Cooling started." << std::endl;
    Coarse_moves moves{simulation, cost_mode};
    return run_cooling(moves, cooling_schedule_for(simulation.bead_count), simulation.temperature,
                       cost_mode == all_pairs_cost_mode, out);
}
