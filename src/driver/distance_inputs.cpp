/*
 * Turns the distance matrices of a run into the shared targets of its stages. Each matrix is read,
 * checked and has its positive pairs counted where it is the final one, then is moved into
 * distance_targets, which fills the missing pairs when the plan completes. With two stages the
 * coarse matrix goes first, because its size is part of the shape handed to the reading of the
 * fine one and is needed for the checks of the two sizes.
 */
#include "chromlat/driver/distance_inputs.h"

#include <utility>

#include "chromlat/driver/phase_clock.h"
#include "chromlat/driver/run_memory.h"
#include "chromlat/input/input_checks.h"
#include "chromlat/input/read_correlation2.h"
#include "chromlat/targets/completion.h"

namespace {

// Only the upper triangle is visited, so a pair counts once and the diagonal not at all: a 3 by 3
// matrix of positive targets gives 3.
long long positive_pairs(const DistanceMatrix& targets) {
    long long pairs = 0;
    for (std::size_t i = 0; i < targets.size(); ++i)
        for (std::size_t j = i + 1; j < targets[i].size(); ++j) pairs += targets[i][j] > 0.0;
    return pairs;
}

// The pairs of a distance matrix given a target above 0.
Shared_measured_pairs given_pairs(const DistanceMatrix& targets) {
    Measured_pairs pairs = no_measured_pairs(targets.size());
    for (std::size_t i = 0; i < targets.size(); ++i)
        for (std::size_t j = i + 1; j < targets[i].size(); ++j)
            if (targets[i][j] > 0.0) set_measured(pairs, i, j, true);
    return std::make_shared<const Measured_pairs>(std::move(pairs));
}

// -i distances, completed only when -complete 1 asks for it; measured then names the pairs given.
Shared_targets distance_targets(DistanceMatrix targets, const Run_plan& plan, double& completion_seconds,
                                Shared_measured_pairs& measured) {
    if (plan.completes) {
        // Taken before complete_targets runs, since afterwards a filled pair could not be told
        // from a given one.
        measured = given_pairs(targets);
        Phase_clock clock;
        complete_targets(targets, Completion_mode::missing_only);
        completion_seconds += clock.lap();
    }
    return share_targets(std::move(targets));
}

Run_inputs read_single_stage(const Options& options, const Run_plan& plan, const Run_shape& shape) {
    DistanceMatrix coarse = read_correlation2_for_run(options.input, shape);
    check_coarse_rows(coarse, options.input);
    check_target_matrix(coarse, options.input, true);
    Run_inputs inputs;
    inputs.measured_pairs = positive_pairs(coarse);
    inputs.coarse =
        distance_targets(std::move(coarse), plan, inputs.completion_seconds, inputs.coarse_measured);
    inputs.fine = share_targets(DistanceMatrix());
    return inputs;
}

}  // namespace

Run_inputs read_distance_inputs(const Options& options, const Run_plan& plan) {
    Run_shape shape = run_shape_of(plan);
    if (!plan.two_stage) return read_single_stage(options, plan, shape);
    // The coarse matrix alone first: the fine one's size is known only from its own file.
    Run_shape coarse_alone = shape;
    coarse_alone.two_stage = false;
    DistanceMatrix coarse = read_correlation2_for_run(options.low_input, coarse_alone);
    check_coarse_rows(coarse, options.low_input);
    check_target_matrix(coarse, options.low_input, true);
    shape.coarse_beads = coarse.size();
    DistanceMatrix fine = read_correlation2_for_run(options.input, shape);
    check_two_stage_sizes(static_cast<int>(coarse.size()), static_cast<int>(fine.size()));
    check_expansion_reach(options.expansion_index, static_cast<int>(coarse.size()));
    check_target_matrix(fine, options.input, false);
    Run_inputs inputs;
    // Counted on the fine matrix, the final one in two stages, before completion adds targets and
    // the move gives the matrix away.
    inputs.measured_pairs = positive_pairs(fine);
    // This call and the next add to the same completion_seconds, so it ends as the total over both
    // stages.
    inputs.coarse =
        distance_targets(std::move(coarse), plan, inputs.completion_seconds, inputs.coarse_measured);
    inputs.fine = distance_targets(std::move(fine), plan, inputs.completion_seconds, inputs.fine_measured);
    return inputs;
}
