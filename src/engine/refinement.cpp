/*
 * Anneals the fine chain with single-bead Metropolis moves and measures the fit before and after.
 * refine_fine_chain walks the temperature levels and calls refinement_step once per move, or hands
 * the cooling to cool_in_segments when segment threads are asked for. A step draws a bead, then a
 * site, prices the old and new site in one pass and lets keeps decide. These draws share the
 * simulation's generator, so adding, dropping or reordering one changes the later moves of a
 * seeded run.
 */
#include "chromlat/engine/refinement.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "chromlat/engine/candidate_moves.h"
#include "chromlat/engine/parallel_refinement.h"

namespace {

// Distance 3 against target 2 gives 0.25, and so does 6 against 4. The negated test also turns a
// NaN target into 0, which target <= 0 would let through.
double windowed_term(double distance, double target) {
    if (!(target > 0.0)) return 0.0;
    const double relative = (distance - target) / target;
    return relative * relative;
}

struct Window {
    std::size_t first;
    std::size_t last;  // inclusive
};

// Clips the window at the chain's ends: of 100 beads with a window of 10, bead 3 gets 0 to 13 and
// bead 95 gets 85 to 99. Comparing before subtracting keeps the unsigned index from wrapping;
// beads must be at least 1 for the same reason.
Window window_around(std::size_t bead, int window, std::size_t beads) {
    const std::size_t reach = window > 0 ? static_cast<std::size_t>(window) : 0;
    return Window{bead > reach ? bead - reach : 0, std::min(beads - 1, bead + reach)};
}

double pair_weight(std::size_t i, std::size_t j, const Refinement_settings& settings) {
    return i + 1 == j || j + 1 == i ? settings.bond_weight : 1.0;
}

}  // namespace

Paired_costs windowed_move_costs(const Double_list& chain, const Target_block& targets, std::size_t bead,
                                 const Refinement_settings& settings, const Point& from, const Point& to) {
    const Window span = window_around(bead, settings.window, chain.size());
    // The moved bead's own row prices the move, while windowed_chain_cost reads the row of the
    // lower index, so the two agree only where [i][j] equals [j][i].
    const double* row = targets.row(bead);
    Paired_costs costs{0.0, 0.0};
    for (std::size_t j = span.first; j <= span.last; ++j) {
        // The chain still holds the bead at its old site, so its own entry must stay out of both
        // sums.
        if (j == bead) continue;
        const double weight = pair_weight(bead, j, settings);
        costs.first += weight * windowed_term(bead_distance(from, chain.point(j)), row[j]);
        costs.second += weight * windowed_term(bead_distance(to, chain.point(j)), row[j]);
    }
    return costs;
}

namespace {

// A rise in cost is kept with probability exp(-delta / temperature); NaN is undone.
bool keeps(Simulation& simulation, double delta, double temperature) {
    // Returns before drawing, so the generator advances here only when the cost rises or is NaN.
    if (delta <= 0.0) return true;
    const double u = static_cast<double>(simulation.draw()) * 0x1p-32;
    // A rise of 0.2 at temperature 0.1 is kept when u is below exp(-2), about 0.135. A NaN delta
    // makes the comparison false.
    return u < std::exp(-delta / temperature);
}

// One move of a random bead of the fine chain; true when it was kept.
bool refinement_step(Simulation& simulation, const Target_block& targets, const Refinement_settings& settings,
                     double temperature) {
    Double_list& chain = simulation.fine_chain;
    const int beads = static_cast<int>(chain.size());
    const std::size_t bead = simulation.draw() % static_cast<std::uint32_t>(beads);
    Exclusion_grid& exclusion = simulation.fine_exclusion;
    if (exclusion.active()) exclusion.prefetch_around(bead);
    Point_list& candidates = simulation.candidate_buffer;
    // The position passed here counts from 1, hence the + 1 on the index.
    fill_around_pos(chain, static_cast<int>(bead) + 1, beads, simulation.move_bond_limit, candidates);
    if (candidates.empty()) return false;
    const Point from = chain.point(bead);
    const std::ptrdiff_t pick = exclusion.draw_free(bead, candidates, simulation.generator);
    if (pick < 0) return false;
    const Point to = candidates[static_cast<std::size_t>(pick)];
    const Paired_costs costs = windowed_move_costs(chain, targets, bead, settings,
                                                   Point{from.x, from.y, from.z}, Point{to.x, to.y, to.z});
    if (!keeps(simulation, costs.second - costs.first, temperature)) return false;
    // Nothing was changed before this point, so a refused move needs no undoing. The grid must
    // follow the chain, or later draws would test against the old site.
    chain.move_bead(bead, to.x, to.y, to.z);
    if (exclusion.active()) exclusion.move_bead(bead, site_of(to));
    return true;
}

}  // namespace

double windowed_cost(const Double_list& chain, const Target_block& targets, std::size_t bead,
                     const Refinement_settings& settings, const Point& site) {
    return windowed_move_costs(chain, targets, bead, settings, site, site).first;
}

double windowed_chain_cost(const Double_list& chain, const Target_block& targets,
                           const Refinement_settings& settings) {
    double sum = 0.0;
    for (std::size_t i = 0; i < chain.size(); ++i) {
        const Window span = window_around(i, settings.window, chain.size());
        const Point site = chain.point(i);
        // Starting above i counts each pair once; the window's lower end is not needed.
        for (std::size_t j = i + 1; j <= span.last; ++j)
            sum += pair_weight(i, j, settings) *
                   windowed_term(bead_distance(site, chain.point(j)), targets.row(i)[j]);
    }
    return sum;
}

std::vector<double> refinement_temperatures(const Refinement_settings& settings) {
    std::vector<double> levels;
    // A factor of 1 or more would never bring the temperature down to the end, and the negated
    // form refuses NaN too.
    if (!(settings.cooling_factor > 0.0 && settings.cooling_factor < 1.0)) return levels;
    // From 1.0 to 0.001 by 0.8 this gives 31 levels, the last about 0.00124. The test against 0
    // keeps a zero temperature out of the division in keeps.
    for (double temperature = settings.start_temperature;
         temperature >= settings.end_temperature && temperature > 0.0; temperature *= settings.cooling_factor)
        levels.push_back(temperature);
    return levels;
}

Refinement_outcome refine_fine_chain(Simulation& simulation, const Refinement_settings& settings,
                                     std::ostream& out) {
    const Target_block& targets = simulation.targets_of(fine_stage);
    const Double_list& chain = simulation.fine_chain;
    Refinement_outcome outcome;
    out << "Refinement started: window " << settings.window << " beads, " << settings.sweeps_per_level
        << " moves per bead per level, temperature " << settings.start_temperature << " to "
        << settings.end_temperature << "." << std::endl;
    outcome.start_cost = windowed_chain_cost(chain, targets, settings);
    // A chain of one bead has nothing to fit, and rows shorter than the chain nothing to read.
    const bool fits =
        chain.size() >= 2 && targets.rows() >= chain.size() && targets.columns() >= chain.size();
    if (fits && settings.segment_threads > 0) {
        cool_in_segments(simulation, targets, settings, outcome);
    } else if (fits) {
        // Widened before multiplying, so a long chain cannot overflow int.
        const long long moves_per_level =
            static_cast<long long>(settings.sweeps_per_level) * static_cast<long long>(chain.size());
        for (const double temperature : refinement_temperatures(settings)) {
            for (long long move = 0; move < moves_per_level; ++move)
                outcome.accepted += refinement_step(simulation, targets, settings, temperature);
            // Counts attempts, including steps that found no site.
            outcome.moves += moves_per_level;
            ++outcome.levels;
        }
    }
    outcome.end_cost = windowed_chain_cost(chain, targets, settings);
    out << "Refinement is done: " << outcome.levels << " levels, " << outcome.moves << " moves, "
        << outcome.accepted << " kept; windowed cost " << outcome.start_cost << " to " << outcome.end_cost
        << "." << std::endl;
    return outcome;
}
