#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "chromlat/model/simulation.h"

struct Cooling_schedule {
    int moves_per_level;  // 100 N Monte Carlo steps at most per level
    int accepted_target;  // 10 N accepted steps end a level early
    int max_levels = 1000000;
    double cooling_factor = 0.9;  // temperature ratio of consecutive levels
    int stop_after_unsuccessful = 3;
};

Cooling_schedule cooling_schedule_for(int bead_count);

// The shorter schedule of a chain that starts embedded (embedded_start.h).
Cooling_schedule embedded_cooling_schedule(int bead_count);

struct Cooling_outcome {
    int levels = 0;                  // temperature levels run
    long long moves = 0;             // Monte Carlo steps made over all levels
    long long accepted = 0;          // of those, the moves kept
    double final_temperature = 0.0;  // cooling factor x the temperature of the last level
};

// Geometric cooling. Chain_moves provides bool step() (true when the move was accepted and
// counts towards the level's success), double cost() for the optional cost line,
// double chain_cost() (the cost of the whole chain the moves lower, read only at temperature
// 0), and set_temperature(double), which is called only between levels. A template so that
// the step of the hot loop is a direct call.
template <class Chain_moves>
Cooling_outcome run_cooling(Chain_moves& moves, const Cooling_schedule& schedule, double start_temperature,
                            bool print_cost, std::ostream& out) {
    Cooling_outcome outcome;
    double temperature = start_temperature;
    int unsuccessful_in_row = 0;
    for (int level = 1; level <= schedule.max_levels; ++level) {
        int level_moves = 0;
        int accepted = 0;
        const double cost_before = temperature == 0.0 ? moves.chain_cost() : 0.0;
        out << "Temperature: " << temperature << std::endl;
        while (level_moves < schedule.moves_per_level) {
            ++level_moves;
            if (moves.step()) ++accepted;
            if (accepted == schedule.accepted_target) {
                unsuccessful_in_row = 0;
                break;
            }
            if (level_moves == schedule.moves_per_level) ++unsuccessful_in_row;
        }
        outcome.levels = level;
        outcome.moves += level_moves;
        outcome.accepted += accepted;
        if (print_cost) out << "Temperature: " << temperature << "; Cost: " << moves.cost() << std::endl;
        const double level_temperature = temperature;
        temperature *= schedule.cooling_factor;
        moves.set_temperature(temperature);
        if (unsuccessful_in_row == schedule.stop_after_unsuccessful) break;
        // The smallest positive double times the factor rounds back to itself: from there on
        // every level would repeat the last one, so the cooling has nothing left to do.
        if (level_temperature > 0.0 && temperature == level_temperature) {
            out << "Warning: the temperature fell as far as a double goes (" << temperature
                << ") before three levels in a row fell short of " << schedule.accepted_target
                << " accepted moves; the cooling stops there." << std::endl;
            break;
        }
        // At 0 only moves that leave the cost as it is or lower it are kept, and the temperature
        // stays 0: a level that kept enough moves without changing the cost at all (targets so far
        // away that every change rounds to nothing) would repeat itself up to the level limit.
        if (level_temperature == 0.0 && accepted == schedule.accepted_target &&
            moves.chain_cost() == cost_before) {
            out << "Warning: at temperature 0 the " << accepted
                << " accepted moves of a level left the cost of the chain exactly as it was (" << cost_before
                << "): the cooling can no longer change it and stops there." << std::endl;
            break;
        }
    }
    outcome.final_temperature = temperature;
    return outcome;
}

// The coarse chain's moves as the cooling sees them. A bead without any restraint moves
// freely: every move of it leaves the cost unchanged and is kept, so its moves do not count
// towards a level's success; otherwise a chain with enough such beads never stops cooling.
struct Coarse_moves {
    Simulation& simulation;
    int cost_mode;                       // the -cost value
    std::vector<unsigned char> counted;  // per bead from 0: its kept moves count; empty: all do

    bool step() {
        const bool kept = simulation.simulate_once(cost_mode, coarse_stage);
        return kept && (counted.empty() || counted[static_cast<std::size_t>(simulation.last_drawn_bead - 1)]);
    }
    double cost() const { return simulation.last_cost(); }
    double chain_cost() const;
    void set_temperature(double temperature) { simulation.temperature = temperature; }
};

// Per bead of the coarse chain, whether some target of the cost mode restrains it: a
// positive off-diagonal entry of its row (one-bead cost), or above the diagonal in its row
// or column (all-pairs cost, -cost 1).
std::vector<unsigned char> restrained_beads(const Target_block& targets, int bead_count, int cost_mode);

// Which beads' kept moves count towards a level's success: empty (all of them) unless the
// free beads, those without any restraint, make so many of the moves that they alone could
// reach a level's acceptance target; then only the restrained beads' moves count.
std::vector<unsigned char> counted_beads(const Target_block& targets, int bead_count, int cost_mode);

// The warning line for a run whose free beads' moves do not count; empty when all count.
std::string free_bead_warning(const Target_block& targets, int bead_count, int cost_mode);

// Places the initial coarse chain, retrying until an attempt succeeds, then cools it from
// the simulation's temperature; progress goes to out.
Cooling_outcome anneal_coarse_chain(Simulation& simulation, int cost_mode, std::ostream& out);

// How the coarse chain starts: a random walk, or with `embedded` the embedding of its targets
// (embedded_start.h) where they allow one, computed on up to `threads` threads.
struct Coarse_start {
    bool embedded = false;
    int threads = 1;
    int min_beads = 0;  // shorter chains start from a random walk all the same
};

// As above; a chain that starts embedded is cooled by embedded_cooling_schedule from
// embedded_start_temperature, or the simulation's temperature where that is lower.
Cooling_outcome anneal_coarse_chain(Simulation& simulation, int cost_mode, const Coarse_start& start,
                                    std::ostream& out);
