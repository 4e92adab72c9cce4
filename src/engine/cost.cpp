/*
 * Computes the restraint costs of a chain in two forms: one bead against the others, and all pairs
 * i < j. Both check the chain's length once and then read plain coordinate arrays. A
 * DistanceMatrix has its shape checked before it is indexed; a Target_block is read through at(),
 * except that the all-pairs form hands whole rows to the selected kernel when the block covers the
 * chain. The one-bead functions take 1-based positions as doubles and turn them into 0-based
 * indices.
 */
#include "chromlat/engine/cost.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>

#include "chromlat/engine/cost_kernels.h"
#include "chromlat/messages/fatal.h"
#include "chromlat/model/simulation.h"

namespace {

// How many times "i = 0, 1, ... while i < total" runs.
std::size_t loop_count(double total) { return total > 0.0 ? static_cast<std::size_t>(std::ceil(total)) : 0; }

Point read_site(const Double_list& list, double position) {
    return Point{list.get_x_value(position), list.get_y_value(position), list.get_z_value(position)};
}

// A loop over more beads than the chain holds ends the process as the positional read of
// the first missing bead would.
void require_beads(const Double_list& list, std::size_t needed) {
    if (needed > list.size()) list.require_position(static_cast<long>(needed));
}

// The one-bead cost with target(i) giving the bead's target against the bead at index i.
template <class Target_of>
double one_bead_cost(const Double_list& list, double bead, double bead_total, Target_of target) {
    const std::size_t total = loop_count(bead_total);
    // With no other bead to compare against, this returns before any site is read.
    if (total == 0 || (total == 1 && bead == 1.0)) return 0.0;
    const Point site = read_site(list, bead);
    require_beads(list, total);
    const Chain_coordinates beads = coordinates_of(list);
    double sum = 0.0;
    for (std::size_t i = 0; i < total; ++i) {
        // Index i is bead i + 1, and a bead has no pair with itself.
        if (static_cast<double>(i + 1) == bead) continue;
        sum += one_bead_term(bead_distance(site, beads.xs[i], beads.ys[i], beads.zs[i]), target(i));
    }
    return sum;
}

// All pairs read through at(), for a block smaller than the chain.
double all_pairs_checked(const Chain_coordinates& beads, std::size_t total, const Target_block& targets) {
    double sum = 0.0;
    for (std::size_t i = 0; i + 1 < total; ++i) {
        const Point site{beads.xs[i], beads.ys[i], beads.zs[i]};
        for (std::size_t j = i + 1; j < total; ++j)
            sum +=
                all_pairs_term(bead_distance(site, beads.xs[j], beads.ys[j], beads.zs[j]), targets.at(i, j));
    }
    return sum;
}

}  // namespace

void require_target_shape(std::size_t rows, std::size_t columns, std::size_t bead_total) {
    if (rows >= bead_total && columns >= bead_total) return;
    fail("The target matrix has " + std::to_string(rows) + " rows of " + std::to_string(columns) +
         " numbers, too few for a chain of " + std::to_string(bead_total) + " beads");
}

double calculate_cost1(const Simulation& simulation, double bead, double selector,
                       const DistanceMatrix& targets, double bead_total) {
    const Double_list& list = selector == fine_chain_selector ? simulation.fine_chain : simulation.chain;
    const std::size_t row = static_cast<std::size_t>(bead - 1.0);
    const std::size_t total = loop_count(bead_total);
    // Checked only when one_bead_cost will read targets: for no beads, or for bead 1 alone, even
    // an empty matrix passes.
    if (total > 1 || (total == 1 && bead != 1.0)) {
        // Rows may differ in length, so the bead's own row is measured. A row past the end takes
        // the first row's length, which then serves only the message, as the row count already
        // fails the check.
        const std::size_t columns = row < targets.size() ? targets[row].size()
                                    : targets.empty()    ? 0
                                                         : targets[0].size();
        // A bead beyond bead_total still needs its own row: bead 5 against beads 1 .. 3 asks for a
        // 5 by 5 shape.
        require_target_shape(targets.size(), columns, std::max(total, row + 1));
    }
    return one_bead_cost(list, bead, bead_total, [&](std::size_t i) { return targets[row][i]; });
}

double calculate_cost1(const Simulation& simulation, double bead, double selector,
                       const Target_block& targets, double bead_total) {
    const Double_list& list = selector == fine_chain_selector ? simulation.fine_chain : simulation.chain;
    const std::size_t row = static_cast<std::size_t>(bead - 1.0);
    return one_bead_cost(list, bead, bead_total, [&](std::size_t i) { return targets.at(row, i); });
}

double all_pairs_cost(const Double_list& chain, const Target_block& targets, int bead_count) {
    const std::size_t total = bead_count > 0 ? static_cast<std::size_t>(bead_count) : 0;
    if (total < 2) return 0.0;
    require_beads(chain, total);
    const Chain_coordinates beads = coordinates_of(chain);
    // The row kernel is handed a bare row pointer with no size of the block, so a smaller block
    // goes through at() instead.
    if (targets.rows() < total || targets.columns() < total) return all_pairs_checked(beads, total, targets);
    const All_pairs_row_kernel add_row = selected_cost_kernels().all_pairs_row;
    double sum = 0.0;
    // The running sum is passed through each row's call rather than added up from row subtotals.
    // The last bead has no later partner, so i stops at total - 2.
    for (std::size_t i = 0; i + 1 < total; ++i)
        sum = add_row(sum, beads, targets.row(i), i + 1, total, Point{beads.xs[i], beads.ys[i], beads.zs[i]});
    return sum;
}

double calculate_cost2(const Simulation& simulation) {
    return all_pairs_cost(simulation.chain, simulation.targets_of(coarse_stage), simulation.bead_count);
}

// Counts single entries, so a pair left out in both triangles adds 2. A NaN entry is not counted,
// since NaN <= 0 is false.
long count_unrestrained_pairs(const Target_block& targets) {
    long unrestrained = 0;
    for (std::size_t i = 0; i < targets.rows(); ++i)
        for (std::size_t j = 0; j < targets.columns(); ++j)
            if (i != j && targets.at(i, j) <= 0.0) ++unrestrained;
    return unrestrained;
}

long count_unrestrained_pairs(const DistanceMatrix& targets) {
    long unrestrained = 0;
    for (std::size_t i = 0; i < targets.size(); ++i)
        for (std::size_t j = 0; j < targets[i].size(); ++j)
            if (i != j && targets[i][j] <= 0.0) ++unrestrained;
    return unrestrained;
}

double Simulation::calculate_cost1(double bead, double selector, const DistanceMatrix& targets,
                                   double bead_total) const {
    // The leading :: names the free function; without it the lookup would stop at this member,
    // which takes other arguments.
    return ::calculate_cost1(*this, bead, selector, targets, bead_total);
}

double Simulation::calculate_cost2() const { return ::calculate_cost2(*this); }
