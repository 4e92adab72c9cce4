#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>

#include "chromlat/engine/candidate_moves.h"
#include "chromlat/engine/cost.h"
#include "chromlat/engine/cost_change_estimate.h"
#include "chromlat/engine/cost_kernels.h"
#include "chromlat/engine/estimated_step.h"
#include "chromlat/engine/metropolis.h"
#include "chromlat/model/simulation.h"

namespace {

struct Move_costs {
    double old_cost;
    double new_cost;
};

// Both one-bead costs in one pass over the chain, the moved bead read at its old and its new
// site. A chain shorter than bead_total ends the process as the positional read of its first
// missing bead does; a matrix too small for it ends the run with its shape.
Move_costs one_bead_costs(Double_list& list, const double* row, int bead, int bead_total, const Point& site) {
    const std::size_t index = static_cast<std::size_t>(bead - 1);
    const std::size_t total = bead_total > 0 ? static_cast<std::size_t>(bead_total) : 0;
    if (total > list.size()) list.require_position(static_cast<long>(total));
    const Paired_costs costs = selected_cost_kernels().paired_costs(
        coordinates_of(list), row, total, index, list.point(index), Point{site.x, site.y, site.z});
    return Move_costs{costs.first, costs.second};
}

Move_costs one_bead_costs(Double_list& list, const Target_block& targets, int bead, int bead_total,
                          const Point& site) {
    const std::size_t index = static_cast<std::size_t>(bead - 1);
    const std::size_t total = bead_total > 0 ? static_cast<std::size_t>(bead_total) : 0;
    if (total > list.size()) list.require_position(static_cast<long>(total));
    if (index >= targets.rows() || total > targets.rows() || total > targets.columns())
        require_target_shape(targets.rows(), targets.columns(), std::max(total, index + 1));
    return one_bead_costs(list, targets.row(index), bead, bead_total, site);
}

// An exact step of a Simulation that holds its matrices reads its row where it stands, as the
// block built from it would give it, when the matrix is as long as the chain and the row too;
// null otherwise.
const double* held_row(const Simulation& simulation, int stage, std::size_t index, int bead_total) {
    if (!simulation.holds_matrices) return nullptr;
    const DistanceMatrix& matrix =
        stage == fine_stage ? simulation.fine_target_distances : simulation.target_distances;
    const std::size_t total = bead_total > 0 ? static_cast<std::size_t>(bead_total) : 0;
    if (index >= matrix.size() || total > matrix.size() || matrix[index].size() < total) return nullptr;
    return matrix[index].data();
}

// The one-bead cost of the bead at index where it stands; NaN where the chain or block is too
// small for it, which only a chain changed since its step can be.
double cost_in_place(const Double_list& list, const Target_block& block, int bead_total, std::size_t index) {
    const std::size_t total = bead_total > 0 ? static_cast<std::size_t>(bead_total) : 0;
    if (index >= list.size() || total > list.size() || index >= block.rows() || total > block.columns())
        return std::numeric_limits<double>::quiet_NaN();
    const Point here = list.point(index);
    return selected_cost_kernels()
        .paired_costs(coordinates_of(list), block.row(index), total, index, here, here)
        .first;
}

Move_costs all_pairs_costs(Simulation& simulation, int bead, const Point& site) {
    const std::size_t index = static_cast<std::size_t>(bead - 1);
    Double_list& list = simulation.chain;
    const Target_block& targets = simulation.targets_of(coarse_stage);
    const Point old_site = list.point(index);
    const double old_cost = all_pairs_cost(list, targets, simulation.bead_count);
    list.move_bead(index, site.x, site.y, site.z);
    const double new_cost = all_pairs_cost(list, targets, simulation.bead_count);
    list.move_bead(index, old_site.x, old_site.y, old_site.z);
    return Move_costs{old_cost, new_cost};
}

// Metropolis: a rise in cost is kept with probability exp(-delta / temperature), against a
// uniform number drawn in single precision, unless the step has drawn it already.
bool metropolis_keeps(Simulation& simulation, double delta, const Estimated_step& estimated) {
    if (delta <= 0.0) return true;
    const double u = estimated.drew ? estimated.u : uniform_of_draw(simulation.draw());
    return keeps_rise(delta, simulation.temperature, u);
}

// A step decided by the estimate; the cost it leaves is computed only if asked (last_cost()).
bool finish_estimated_step(Simulation& simulation, Double_list& list, int stage, std::size_t index,
                           const Point& site, bool kept) {
    ++simulation.step_counts.estimated;
    if (kept) {
        list.move_bead(index, site.x, site.y, site.z);
        Exclusion_grid& exclusion = simulation.exclusion_for(stage);
        if (exclusion.active()) exclusion.move_bead(index, site_of(site));
    }
    simulation.deferred_cost = {true, stage, index};
    return kept;
}

// The site the step moves the bead to: a draw among the candidates, or among those the exclusion
// grid leaves free; none when no site is left. Without the grid the draw picks a bit of the
// candidates' mask, which numbers them as the list would, without listing them.
std::optional<Point> draw_site(Simulation& simulation, const Double_list& list, int bead, int chain_length,
                               const Exclusion_grid& exclusion) {
    const Candidate_sites sites = candidate_sites(list, bead, chain_length, simulation.move_bond_limit);
    const int count = sites.count();
    if (count == 0) return std::nullopt;
    if (!exclusion.active())
        return sites.site(static_cast<int>(simulation.draw() % static_cast<std::uint32_t>(count)));
    Point_list& candidates = simulation.candidate_buffer;
    list_sites(sites, candidates);
    const std::ptrdiff_t pick =
        exclusion.draw_free(static_cast<std::size_t>(bead - 1), candidates, simulation.generator);
    if (pick < 0) return std::nullopt;
    return candidates[static_cast<std::size_t>(pick)];
}

}  // namespace

bool Simulation::simulate_once(int cost_mode, int stage) {
    const bool fine = stage == fine_stage;
    Double_list& list = fine ? fine_chain : chain;
    if (list.count <= 0 || list.size() == 0) return false;
    const int chain_length = fine ? fine_bead_count : bead_count;
    const int bead = static_cast<int>(draw() % static_cast<std::uint32_t>(list.count)) + 1;
    last_drawn_bead = bead;
    const std::size_t index = static_cast<std::size_t>(bead - 1);
    const bool all_pairs = !fine && cost_mode == all_pairs_cost_mode;
    const bool estimates = !all_pairs && estimates_steps();
    const double* held = all_pairs || estimates ? nullptr : held_row(*this, stage, index, chain_length);
    const Target_block* targets =
        all_pairs || held != nullptr ? nullptr : &step_targets_of(stage, index, chain_length);
    if (estimates) prefetch_estimate_row(*targets, index);
    Exclusion_grid& exclusion = exclusion_for(stage);
    if (exclusion.active()) exclusion.prefetch_around(index);

    const std::optional<Point> drawn = draw_site(*this, list, bead, chain_length, exclusion);
    if (!drawn) return false;
    const Point site = *drawn;

    Estimated_step estimated{Estimated_step::Outcome::open, false, 0.0};
    if (!all_pairs) {
        if (estimates) {
            estimated =
                decide_by_estimate(*this, list, *targets, index, chain_length > 0 ? chain_length : 0, site);
            if (estimated.outcome != Estimated_step::Outcome::open)
                return finish_estimated_step(*this, list, stage, index, site,
                                             estimated.outcome == Estimated_step::Outcome::keep);
        }
        ++step_counts.exact;
    }

    const Move_costs costs = all_pairs         ? all_pairs_costs(*this, bead, site)
                             : held != nullptr ? one_bead_costs(list, held, bead, chain_length, site)
                                               : one_bead_costs(list, *targets, bead, chain_length, site);
    const Point old_site = list.point(index);
    list.move_bead(index, site.x, site.y, site.z);
    deferred_cost.pending = false;
    if (metropolis_keeps(*this, costs.new_cost - costs.old_cost, estimated)) {
        current_cost = costs.new_cost;
        if (exclusion.active()) exclusion.move_bead(index, site_of(site));
        return true;
    }
    list.move_bead(index, old_site.x, old_site.y, old_site.z);
    current_cost = costs.old_cost;
    return false;
}

double Simulation::one_bead_cost_in_place(int stage, std::size_t index) const {
    const bool fine = stage == fine_stage;
    const int bead_total = fine ? fine_bead_count : bead_count;
    return cost_in_place(fine ? fine_chain : chain, step_targets_of(stage, index, bead_total), bead_total,
                         index);
}
