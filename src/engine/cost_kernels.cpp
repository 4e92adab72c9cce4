/*
 * Sums cost terms one bead at a time in plain C++, and picks on first use between these loops and
 * the AVX2 ones.
 */
#include "chromlat/engine/cost_kernels.h"

namespace {

Paired_costs paired_costs_scalar(const Chain_coordinates& chain, const double* targets, std::size_t count,
                                 std::size_t self, Point first, Point second) {
    Paired_costs sums{0.0, 0.0};
    for (std::size_t j = 0; j < count; ++j) {
        // A self at or past count skips nothing, so every bead is summed.
        if (j == self) continue;
        const double x = chain.xs[j];
        const double y = chain.ys[j];
        const double z = chain.zs[j];
        sums.first += one_bead_term(bead_distance(first, x, y, z), targets[j]);
        sums.second += one_bead_term(bead_distance(second, x, y, z), targets[j]);
    }
    return sums;
}

double all_pairs_row_scalar(double sum, const Chain_coordinates& chain, const double* targets,
                            std::size_t begin, std::size_t end, Point site) {
    // Adding onto the caller's sum, not a row subtotal, keeps the rounding order; an empty range
    // returns sum unchanged.
    for (std::size_t j = begin; j < end; ++j)
        sum += all_pairs_term(bead_distance(site, chain.xs[j], chain.ys[j], chain.zs[j]), targets[j]);
    return sum;
}

Cost_kernels choose_cost_kernels() {
    // Tested first, since AVX2 instructions fault on a processor lacking them.
    if (avx2_cost_kernels_supported()) return avx2_cost_kernels();
    return scalar_cost_kernels();
}

}  // namespace

Cost_kernels scalar_cost_kernels() {
    return Cost_kernels{"scalar", paired_costs_scalar, all_pairs_row_scalar};
}

const Cost_kernels& selected_cost_kernels() {
    // Initialised once, even when threads make the first call together.
    static const Cost_kernels chosen = choose_cost_kernels();
    return chosen;
}
