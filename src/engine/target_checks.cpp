/*
 * Looks through a target matrix for reasons not to anneal against it and words the first one found
 * as a message. target_matrix_problem runs the checks in order, range, then presence of a positive
 * target, then symmetry for a cooled matrix, and check_target_matrix ends the run on a message.
 * The matrix is only read, and its rows may differ in length.
 */
#include "engine/target_checks.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <sstream>

#include "messages/fatal.h"

namespace {

std::string range_problem(const DistanceMatrix& targets, const std::string& path) {
    for (std::size_t i = 0; i < targets.size(); ++i) {
        for (std::size_t j = 0; j < targets[i].size(); ++j) {
            const double target = targets[i][j];
            // Zero, negative and NaN entries pass as unrestrained, and the diagonal is ignored;
            // positive infinity is caught as above the largest target.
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

// Targets 3 and 1.5 still agree, since 3 is not more than 2 x 1.5; 3.1 and 1.5 do not. The caller
// has already dropped pairs with neither target positive, so the first test means exactly one is.
bool strongly_asymmetric(double a, double b) {
    if (!(a > 0.0) || !(b > 0.0)) return true;
    return std::max(a, b) > asymmetric_ratio * std::min(a, b);
}

std::string asymmetry_problem(const DistanceMatrix& targets, const std::string& path) {
    long restrained = 0, asymmetric = 0;
    for (std::size_t i = 0; i < targets.size(); ++i) {
        for (std::size_t j = i + 1; j < targets.size() && j < targets[i].size(); ++j) {
            const double a = targets[i][j];
            // A row too short to hold the mirrored entry counts as having no target there.
            const double b = i < targets[j].size() ? targets[j][i] : 0.0;
            if (!(a > 0.0) && !(b > 0.0)) continue;
            ++restrained;
            if (strongly_asymmetric(a, b)) ++asymmetric;
        }
    }
    // A few stray pairs cannot keep a whole chain moving.
    if (asymmetric <= static_cast<long>(targets.size())) return "";
    // Both limits must be exceeded to refuse a matrix. With 100 beads and 600 restrained pairs, 80
    // asymmetric pairs pass by the bead limit though above a tenth; with 4000 restrained pairs,
    // 300 pass by the share.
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
    std::string problem = range_problem(targets, path);
    if (!problem.empty()) return problem;
    if (!has_positive_target(targets)) {
        return file_message(path, "has no positive off-diagonal target: there is nothing to fit");
    }
    // Symmetry comes last, so the ratios are taken only of targets already known to be in range.
    return cooled ? asymmetry_problem(targets, path) : "";
}

void check_target_matrix(const DistanceMatrix& targets, const std::string& path, bool cooled) {
    std::string problem = target_matrix_problem(targets, path, cooled);
    if (!problem.empty()) fail(problem);
}
