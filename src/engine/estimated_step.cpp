#include "chromlat/engine/estimated_step.h"

#include <cmath>

#include "chromlat/engine/cost_change_estimate.h"
#include "chromlat/engine/metropolis.h"

namespace {

bool estimate_applies(const Double_list& list, const Target_block& targets, std::size_t index,
                      std::size_t total) {
    return total <= list.size() && index < targets.rows() && total <= targets.rows() &&
           total <= targets.columns();
}

// The decision an interval of the change settles. A rise it proves needs the step's uniform
// number, drawn here unless an earlier interval drew it; what stays open keeps what the earlier
// decision had, which a later interval, holding the same exact change, cannot contradict.
inline Estimated_step decide_by_interval(Simulation& simulation, const Cost_change_estimate& estimate,
                                         const Estimated_step& before) {
    using Outcome = Estimated_step::Outcome;
    // Widened past the rounding of the sum and difference. Comparisons with NaN fail, leaving
    // the decision open.
    const double upper = estimate.delta + estimate.error;
    const double lower = estimate.delta - estimate.error;
    const double high = upper + (std::fabs(upper) * 0x1p-50 + 0x1p-1000);
    const double low = lower - (std::fabs(lower) * 0x1p-50 + 0x1p-1000);
    if (high <= 0.0 && !before.drew) return Estimated_step{Outcome::keep, false, 0.0};
    if (!(low > 0.0)) return before;
    const double u = before.drew ? before.u : uniform_of_draw(simulation.draw());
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

}  // namespace

Estimated_step decide_by_estimate(Simulation& simulation, const Double_list& list,
                                  const Target_block& targets, std::size_t index, std::size_t total,
                                  const Point& site) {
    using Outcome = Estimated_step::Outcome;
    const Estimated_step open{Outcome::open, false, 0.0};
    if (!estimate_applies(list, targets, index, total)) return open;
    const Cost_change_kernels& kernels = selected_cost_change_kernels();
    const Point new_site{site.x, site.y, site.z};
    const Estimated_step first = decide_by_interval(
        simulation, estimate_cost_change(kernels, list, targets, index, total, new_site), open);
    if (first.outcome != Outcome::open) return first;
    return decide_by_interval(
        simulation, tight_estimate_cost_change(kernels, list, targets, index, total, new_site), first);
}
