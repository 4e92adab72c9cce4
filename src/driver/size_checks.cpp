/*
 * Turns matrix sizes too small for a chain or its expansion into a message that ends the run.
 */
#include "driver/size_checks.h"

#include "expansion/expand_list.h"
#include "messages/fatal.h"

void check_coarse_rows(const DistanceMatrix& coarse, const std::string& path) {
    if (coarse.size() >= 2) return;
    fail_with_file(path, "has " + std::to_string(coarse.size()) + (coarse.size() == 1 ? " row" : " rows") +
                             "; a structure needs at least 2 beads");
}

std::string two_stage_size_problem(int bead_count, int fine_bead_count) {
    // N is tested first, so fewest_fine_beads is called with at least 2. By the bound in the
    // message, N = 10 needs M >= 82: 82 gives the empty text, 81 the message.
    if (bead_count >= 2 && fine_bead_count >= fewest_fine_beads(bead_count)) return "";
    return "A structure of " + std::to_string(bead_count) + " beads at 500 kb cannot be extended to " +
           std::to_string(fine_bead_count) + " beads: the two-stage mode needs N >= 2 and M >= 10 x N - 18" +
           " (here N = " + std::to_string(bead_count) + ", M = " + std::to_string(fine_bead_count) + ")";
}

void check_two_stage_sizes(int bead_count, int fine_bead_count) {
    std::string problem = two_stage_size_problem(bead_count, fine_bead_count);
    if (!problem.empty()) fail(problem);
}
