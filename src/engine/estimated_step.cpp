/*
 * Tries to settle a one-bead step from an estimated cost change and its error bound. A widened
 * range at or below zero is kept without a draw; one wholly above zero draws the uniform number
 * and is tested over its whole width. A range that straddles zero stays open, undrawn.
 */
#include "engine/estimated_step.h"

#include <cmath>

#include "engine/cost_change_estimate.h"
#include "engine/metropolis.h"

namespace {

bool estimate_applies(const Double_list& list, const Target_block& targets, std::size_t index,
                      std::size_t total) {
    return total <= list.size() && index < targets.rows() && total <= targets.rows() &&
           total <= targets.columns();
}

}  // namespace

Estimated_step decide_by_estimate(Simulation& simulation, const Double_list& list,
                                  const Target_block& targets, std::size_t index, std::size_t total,
                                  const Point& site) {
    using Outcome = Estimated_step::Outcome;
    if (!estimate_applies(list, targets, index, total)) return Estimated_step{Outcome::open, false, 0.0};
    const Cost_change_estimate estimate = estimate_cost_change(selected_cost_change_kernels(), list, targets,
                                                               index, total, Point{site.x, site.y, site.z});
    // Widened past the rounding of the sum and difference. Comparisons with NaN fail, leaving
    // the decision open.
    const double upper = estimate.delta + estimate.error;
    const double lower = estimate.delta - estimate.error;
    // With delta 0 and error 0 the relative part vanishes, but the 2^-1000 still makes high
    // positive, so the step stays open instead of being kept.
    const double high = upper + (std::fabs(upper) * 0x1p-50 + 0x1p-1000);
    const double low = lower - (std::fabs(lower) * 0x1p-50 + 0x1p-1000);
    if (high <= 0.0) return Estimated_step{Outcome::keep, false, 0.0};
    if (!(low > 0.0)) return Estimated_step{Outcome::open, false, 0.0};
    // Drawn only once a rise is certain: an earlier draw would shift the random sequence after
    // steps that end without one.
    const double u = uniform_of_draw(simulation.draw());
    switch (decide_rise_range(low, high, simulation.temperature, u)) {
        case Rise_decision::keep:
            return Estimated_step{Outcome::keep, true, u};
        case Rise_decision::undo:
            return Estimated_step{Outcome::undo, true, u};
        case Rise_decision::open:
            break;
    }
    return Estimated_step{Outcome::open, true, u};
}
