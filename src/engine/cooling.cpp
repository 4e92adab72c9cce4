/*
 * Places the coarse chain and starts its cooling. anneal_coarse_chain embeds the targets or falls
 * back to a random walk, picks the schedule that goes with that start, and hands a Coarse_moves to
 * run_cooling, which steps it level by level. The scan of the targets that decides which beads'
 * kept moves count there also feeds the warning text, so the two agree for the same targets, bead
 * count and cost mode.
 */
#include "chromlat/engine/cooling.h"

#include <algorithm>
#include <ostream>

#include "chromlat/engine/cost.h"
#include "chromlat/engine/embedded_start.h"

Cooling_schedule cooling_schedule_for(int bead_count) {
    Cooling_schedule schedule;
    schedule.moves_per_level = 100 * bead_count;
    schedule.accepted_target = 10 * bead_count;
    return schedule;
}

Cooling_schedule embedded_cooling_schedule(int bead_count) {
    Cooling_schedule schedule;
    schedule.moves_per_level = embedded_moves_per_bead * bead_count;
    schedule.accepted_target = embedded_accepted_per_bead * bead_count;
    return schedule;
}

// In the one-bead mode each bead adds the cost of its own row, so a pair restrained in both rows
// enters twice. That does no harm to run_cooling, which only compares the value with an earlier
// one.
double Coarse_moves::chain_cost() const {
    if (cost_mode == all_pairs_cost_mode) return calculate_cost2(simulation);
    const Target_block& targets = simulation.targets_of(coarse_stage);
    double sum = 0.0;
    for (int bead = 1; bead <= simulation.bead_count; ++bead)
        sum += calculate_cost1(simulation, bead, static_cast<double>(coarse_stage), targets,
                               simulation.bead_count);
    return sum;
}

Cooling_outcome anneal_coarse_chain(Simulation& simulation, int cost_mode, std::ostream& out) {
    return anneal_coarse_chain(simulation, cost_mode, Coarse_start{}, out);
}

Cooling_outcome anneal_coarse_chain(Simulation& simulation, int cost_mode, const Coarse_start& start,
                                    std::ostream& out) {
    out << "Initialization of the 3D structure started." << std::endl;
    Cooling_schedule schedule = cooling_schedule_for(simulation.bead_count);
    const bool embeds = start.embedded && simulation.bead_count >= start.min_beads;
    if (embeds && embed_coarse_chain(simulation, start.threads, out)) {
        // The lower value wins, so a simulation already set colder is not heated up. run_cooling
        // is given this field below, so it has to be set first.
        simulation.temperature = std::min(simulation.temperature, embedded_start_temperature);
        schedule = embedded_cooling_schedule(simulation.bead_count);
    } else {
        if (embeds)
            out << "Initial chain: the targets cannot be embedded (two beads with targets have none between "
                   "them, or the embedding does not fit the lattice); the chain starts from a random walk."
                << std::endl;
        while (!simulation.rand_initialize(out)) {
        }
    }
    out << "Cooling started." << std::endl;
    Coarse_moves moves{simulation, cost_mode,
                       counted_beads(simulation.targets_of(coarse_stage), simulation.bead_count, cost_mode)};
    return run_cooling(moves, schedule, simulation.temperature, cost_mode == all_pairs_cost_mode, out);
}

namespace {

std::size_t free_beads(const std::vector<unsigned char>& restrained) {
    std::size_t free = 0;
    for (unsigned char bead : restrained) free += bead ? 0 : 1;
    return free;
}

// Whether the free beads' share of the moves of a level reaches its acceptance target.
bool free_beads_can_carry_a_level(std::size_t free, int bead_count) {
    // Compares the free beads' share of moves_per_level with accepted_target, multiplied out to
    // stay in integers. For 200 beads the schedule is 20000 moves and 2000 acceptances: 20 free
    // beads reach it (400000 >= 400000), 19 do not (380000). The products grow with the square of
    // the bead count, hence long long.
    const Cooling_schedule schedule = cooling_schedule_for(bead_count);
    return free > 0 && static_cast<long long>(free) * schedule.moves_per_level >=
                           static_cast<long long>(schedule.accepted_target) * bead_count;
}

}  // namespace

std::vector<unsigned char> restrained_beads(const Target_block& targets, int bead_count, int cost_mode) {
    const std::size_t beads = bead_count > 0 ? static_cast<std::size_t>(bead_count) : 0;
    std::vector<unsigned char> restrained(beads, 0);
    for (std::size_t i = 0; i < beads && i < targets.rows(); ++i) {
        const double* row = targets.row(i);
        for (std::size_t j = 0; j < beads && j < targets.columns(); ++j) {
            // Written as a negation so that a NaN target restrains nothing, like zero or a
            // negative one.
            if (i == j || !(row[j] > 0.0)) continue;
            // The one-bead cost reads the bead's own row, so the entry restrains bead i alone; the
            // all-pairs cost reads i < j, where one entry restrains both beads.
            if (cost_mode != all_pairs_cost_mode) {
                restrained[i] = 1;
            } else if (i < j) {
                restrained[i] = restrained[j] = 1;
            }
        }
    }
    return restrained;
}

std::vector<unsigned char> counted_beads(const Target_block& targets, int bead_count, int cost_mode) {
    std::vector<unsigned char> restrained = restrained_beads(targets, bead_count, cost_mode);
    // Empty means that every kept move counts, which is also the result when no bead is free.
    if (!free_beads_can_carry_a_level(free_beads(restrained), bead_count)) return {};
    return restrained;
}

std::string free_bead_warning(const Target_block& targets, int bead_count, int cost_mode) {
    const std::size_t free = free_beads(restrained_beads(targets, bead_count, cost_mode));
    if (!free_beads_can_carry_a_level(free, bead_count)) return "";
    const Cooling_schedule schedule = cooling_schedule_for(bead_count);
    return "Warning: " + std::to_string(free) + " of " + std::to_string(bead_count) +
           " beads have no positive target and move freely, enough to make " +
           std::to_string(schedule.accepted_target) +
           " accepted moves of a level on their own; their moves do not count towards a level's success.";
}
