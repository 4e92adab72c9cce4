#pragma once

#include <cstdint>
#include <ostream>
#include <random>
#include <vector>

#include "chromlat/model/distance_matrix.h"
#include "chromlat/model/double_list.h"
#include "chromlat/model/exclusion_grid.h"
#include "chromlat/model/lattice.h"
#include "chromlat/model/node.h"
#include "chromlat/model/target_block.h"

// What a Simulation holds besides its matrices and chains: the lattice, the placement limits of
// the initial chain and the run's parameters, as the fields of the same names.
struct Simulation_settings {
    int lattice_size = 0;                    // lattice edge length L
    double min_distance = min_bead_spacing;  // lattice units
    double max_init_bond = max_bond_length;  // lattice units
    double temperature = 0.0;
    double rho = 0.0;
    double theta1 = 0.0;
    double mu1 = 0.0;
    double mu2 = 0.0;
    double tau = 0.0;
    double beta = 0.0;
    double delta0 = 0.0;
    double d0 = 0.0;
    double phi = 0.0;
    double move_bond_limit = 0.0;  // lattice units
    double expansion_index = 0.0;
};

// The one object of a run: lattice, parameters, target matrices, both chains and the cost
// the last Monte Carlo step left. Engine, expansion and writers are its methods; their
// definitions live in the folder of their subsystem. Engine and expansion write their progress
// to the stream they are given.
class Simulation {
public:
    int lattice_size;     // lattice edge length L; initial coordinates lie in 0 .. L - 1
    int bead_count;       // N, beads of the coarse chain
    int fine_bead_count;  // M, beads of the high-resolution chain; 0 in the single-stage mode
    double delta0;
    double theta1;
    double mu1;
    double mu2;
    double rho;
    double beta;
    double phi;
    double d0;
    double tau;
    double expansion_index;  // anchors are scaled by 10 x this value
    double move_bond_limit;  // lattice units; largest moved-bead-to-neighbour distance
    double min_distance;     // lattice units; smallest bead spacing of the initial chain
    double max_init_bond;    // lattice units; longest bond of the initial chain
    double temperature;
    DistanceMatrix target_distances;  // empty in a Simulation built on shared blocks
    Double_list chain;
    double current_cost = 0.0;
    Double_list fine_chain;
    DistanceMatrix fine_target_distances;  // empty in the single-stage mode and on shared blocks

    // The targets as the engine reads them. A Simulation that holds its matrices (the 19-value
    // constructor) builds these blocks from them and, before a step or cost reads a block, makes
    // it again if the matrix it came from has changed; one built on shared blocks (the program's
    // runs, which share one block between every run of an input) reads the blocks alone.
    mutable Shared_targets target_block;       // never null
    mutable Shared_targets fine_target_block;  // never null
    bool holds_matrices = false;
    // The block of a stage's chain, equal to its matrix when this Simulation holds them.
    const Target_block& targets_of(int stage) const;
    // The same for a step of stage that reads row (from 0) of bead_total beads: only that row and
    // the block's shape are compared with the matrix.
    const Target_block& step_targets_of(int stage, std::size_t row, int bead_total) const {
        if (holds_matrices) renew_block_for_row(stage, row, bead_total);
        return stage == fine_stage ? *fine_target_block : *target_block;
    }

    // With cost_on_demand a step decided by the estimate leaves its cost to be computed when
    // last_cost() asks, and current_cost holds that of the last step that computed one. The
    // program's runs set it and read the cost only through last_cost(); a caller who sets it
    // gets their speed.
    bool cost_on_demand = false;
    double last_cost();
    struct Deferred_cost {
        bool pending = false;
        int stage = 0;
        std::size_t index = 0;  // from 0, the bead the step drew
    };
    Deferred_cost deferred_cost;

    // With cost_on_demand, one-bead steps decide from a bounded estimate of the cost change
    // wherever it settles the decision, and compute both costs exactly otherwise; the decisions
    // are the same either way. Without it every step computes both costs, which gives the cost it
    // leaves at no further pass. True makes every step compute them (for comparisons of the two).
    bool exact_steps = false;
    bool estimates_steps() const { return cost_on_demand && !exact_steps; }
    struct Step_counts {
        long long estimated = 0;  // one-bead steps decided from the estimate
        long long exact = 0;      // one-bead steps that computed both costs
    };
    Step_counts step_counts;

    // One generator for the whole run, seeded once, so that a seed replays a run exactly.
    std::mt19937 generator;
    std::uint32_t seed = 0;

    // The bead counts are the blocks' sizes; the blocks may be shared with other runs, and the
    // matrices stay empty. Costs are computed on demand.
    Simulation(const Simulation_settings& settings, Shared_targets target_block,
               Shared_targets fine_target_block);
    // Holds its own copies of the matrices and the blocks built from them.
    Simulation(int lattice_size, int bead_count, double min_distance, double max_init_bond,
               DistanceMatrix target_distances, double temperature, double rho, double theta1, double mu1,
               double mu2, double tau, double beta, double delta0, double d0, double phi,
               double move_bond_limit, int fine_bead_count, DistanceMatrix fine_target_distances,
               double expansion_index);

    void seed_generator(std::uint32_t new_seed);
    // The generator's next number; every random choice of the engine takes r % size of it.
    std::uint32_t draw() { return generator(); }

    // Initial chain. Without a stream, the progress lines go to standard output.
    bool rand_initialize();
    bool rand_initialize(std::ostream& out);
    CandidateList find_neighbours_init(const Double_list& list);

    // Candidate moves.
    CandidateList around_pos(int selector, int bead, int chain_length, double limit);

    // Monte Carlo step.
    bool simulate_once(int cost_mode, int stage);
    int last_drawn_bead = 0;  // 1-based position the last step drew; 0 before the first
    // The one-bead cost of the bead at index (from 0) where it is, as a step of stage computes it.
    double one_bead_cost_in_place(int stage, std::size_t index) const;

    // Costs: the one-bead cost of the bead at position bead against beads 1 .. bead_total of the
    // chain the selector names (2.0: the high-resolution chain), and the all-pairs cost of the
    // coarse chain. engine/cost.h has them on target blocks.
    double calculate_cost1(double bead, double selector, const DistanceMatrix& targets,
                           double bead_total) const;
    double calculate_cost2() const;

    // Expansion to the high-resolution chain. Without a stream, the progress lines go to
    // standard output.
    void expand_list(double resolution);
    void expand_list(double resolution, std::ostream& out);

    // Writers. print_list_to_file returns false when the file could not be opened or written
    // and the coordinates went to the console (standard output, or the stream given) instead.
    bool print_list_to_file(const char* path);
    bool print_list_to_file(const char* path, std::ostream& console);
    void print_pdb_format();

    // Excluded volume, off while the radius is 0: no move and no placement puts a bead
    // closer than the radius to another bead of its chain.
    // Both grids share one radius, in lattice units; exclude_volume sets it.
    Exclusion_grid chain_exclusion;
    Exclusion_grid fine_exclusion;
    // Sets the radius and rebuilds both grids from the chains as they stand.
    void exclude_volume(double radius);
    double exclusion_radius() const { return chain_exclusion.radius(); }
    Exclusion_grid& exclusion_for(int stage) {
        return stage == fine_stage ? fine_exclusion : chain_exclusion;
    }

    // Reused by every step so that the hot path allocates nothing.
    Point_list candidate_buffer;

private:
    void renew_block_for_row(int stage, std::size_t row, int bead_total) const;
};
