/*
 * Tests target matrices, bead counts and the expansion index, and words the refusal when one is
 * unusable. The `*_problem` functions return a message, empty when the input passes, and their
 * `check_*` counterparts hand a non-empty one to `fail`; `check_coarse_rows` has no such pair and
 * fails directly. For a target matrix, `target_matrix_problem` runs the three helpers in order and
 * the first problem found is the one reported. Nothing is stored between calls.
 */
#include "chromlat/input/input_checks.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <sstream>

#include "chromlat/expansion/expand_list.h"
#include "chromlat/messages/fatal.h"
#include "chromlat/model/lattice.h"

namespace {

// Reports the first offending entry in row order, counting rows and columns from 1.
std::string range_problem(const DistanceMatrix& targets, const std::string& path) {
    for (std::size_t i = 0; i < targets.size(); ++i) {
        for (std::size_t j = 0; j < targets[i].size(); ++j) {
            const double target = targets[i][j];
            // Written as `!(target > 0.0)` so that NaN, like zero and negatives, counts as no
            // target and is skipped; positive infinity goes on to fail the upper bound.
            if (i == j || !(target > 0.0) || (target >= smallest_target && target <= largest_target))
                continue;
            std::ostringstream text;
            text << "line " << i + 1 << " holds the target " << target << " (column " << j + 1
                 << "), outside " << smallest_target << " to " << largest_target
                 << ": the cost cannot be computed with it in double precision";
            return file_message(path, text.str());
        }
    }
    return "";
}

bool has_positive_target(const DistanceMatrix& targets) {
    for (std::size_t i = 0; i < targets.size(); ++i)
        for (std::size_t j = 0; j < targets[i].size(); ++j)
            if (i != j && targets[i][j] > 0.0) return true;
    return false;
}

// Exactly twice still passes: 2 and 4 are accepted, 2 and 4.1 are not. A pair with one side
// missing (zero, negative or NaN) counts as asymmetric.
bool strongly_asymmetric(double a, double b) {
    if (!(a > 0.0) || !(b > 0.0)) return true;
    return std::max(a, b) > asymmetric_ratio * std::min(a, b);
}

std::string asymmetry_problem(const DistanceMatrix& targets, const std::string& path) {
    long restrained = 0, asymmetric = 0;
    for (std::size_t i = 0; i < targets.size(); ++i) {
        for (std::size_t j = i + 1; j < targets.size() && j < targets[i].size(); ++j) {
            const double a = targets[i][j];
            // Rows may differ in length, so a missing mirror entry reads as 0, meaning no target.
            const double b = i < targets[j].size() ? targets[j][i] : 0.0;
            if (!(a > 0.0) && !(b > 0.0)) continue;
            ++restrained;
            if (strongly_asymmetric(a, b)) ++asymmetric;
        }
    }
    // A few stray pairs cannot keep a whole chain moving.
    if (asymmetric <= static_cast<long>(targets.size())) return "";
    // A refusal needs both limits exceeded. With 100 beads and all 4950 pairs restrained, up to
    // 495 asymmetric pairs pass; with 10 beads and 45 pairs, the per-bead limit is the looser one
    // and lets 10 pass.
    if (static_cast<double>(asymmetric) <= asymmetric_pair_share * static_cast<double>(restrained)) return "";
    std::ostringstream text;
    text << "is far from symmetric: for " << asymmetric << " of its " << restrained
         << " restrained pairs one of the targets [i][j] and [j][i] is more than twice the other or only one "
            "is "
            "positive (at most one pair in ten, or one per bead, may); the cooling of such a matrix may "
            "never end. Give both "
            "halves the same targets, for example their mean";
    return file_message(path, text.str());
}

}  // namespace

std::string target_matrix_problem(const DistanceMatrix& targets, const std::string& path, bool cooled) {
    // Going first keeps the later comparison to finite targets, so doubling one there cannot
    // overflow.
    std::string problem = range_problem(targets, path);
    if (!problem.empty()) return problem;
    if (!has_positive_target(targets)) {
        return file_message(path, "has no positive off-diagonal target: there is nothing to fit");
    }
    return cooled ? asymmetry_problem(targets, path) : "";
}

void check_target_matrix(const DistanceMatrix& targets, const std::string& path, bool cooled) {
    std::string problem = target_matrix_problem(targets, path, cooled);
    if (!problem.empty()) fail(problem);
}

void check_coarse_rows(const DistanceMatrix& coarse, const std::string& path) {
    if (coarse.size() >= 2) return;
    fail_with_file(path, "has " + std::to_string(coarse.size()) + (coarse.size() == 1 ? " row" : " rows") +
                             "; a structure needs at least 2 beads");
}

std::string two_stage_size_problem(int bead_count, int fine_bead_count) {
    // The bound is spelled out again as text in the message below, so a change to
    // `fewest_fine_beads` must be made there too.
    if (bead_count >= 2 && fine_bead_count >= fewest_fine_beads(bead_count)) return "";
    return "A structure of " + std::to_string(bead_count) + " beads at 500 kb cannot be extended to " +
           std::to_string(fine_bead_count) + " beads: the two-stage mode needs N >= 2 and M >= 10 x N - 18" +
           " (here N = " + std::to_string(bead_count) + ", M = " + std::to_string(fine_bead_count) + ")";
}

void check_two_stage_sizes(int bead_count, int fine_bead_count) {
    std::string problem = two_stage_size_problem(bead_count, fine_bead_count);
    if (!problem.empty()) fail(problem);
}

std::string expansion_reach_problem(double expansion_index, int bead_count, const std::string& coarse_size) {
    // The message writes the product of the two constants as a literal 50, which must stay in step
    // with them. At 50, a chain of 100 beads gives 5000 per unit of -e, so -e must stay below 200.
    const double per_index = anchor_scale_per_index * lattice_edge_per_bead * bead_count;
    const double reach = per_index * expansion_index;
    // A reach equal to the limit is refused, and so is NaN, since the comparison is then false.
    if (reach < largest_written_coordinate) return "";
    std::ostringstream message;
    message << "The -e value " << expansion_index << " scales the " << coarse_size << " chain of "
            << bead_count << " beads to coordinates up to 50 x " << expansion_index << " x " << bead_count
            << " = " << reach << ", where the output's six digits no longer tell beads apart; use -e below "
            << largest_written_coordinate / per_index;
    return message.str();
}

void check_expansion_reach(double expansion_index, int bead_count, const std::string& coarse_size) {
    std::string problem = expansion_reach_problem(expansion_index, bead_count, coarse_size);
    if (!problem.empty()) fail(problem);
}
