/*
 * Estimates how much the one-bead cost changes when a bead moves to a new site, as a value with an
 * error half-width. A kernel sums float terms over the other beads together with a bound, and
 * bounded_change scales the sum and turns the bound into the half-width. The first pass works from
 * the plain bound, the tight pass from an additional sum. Kernels come in sets, of which one is
 * selected for the whole process, though the estimate functions take their set as an argument.
 */
#include "chromlat/engine/cost_change_estimate.h"

#include <limits>

#include "chromlat/model/lattice.h"

namespace {

// The change is summed in double and the bounds in float. In the first pass tight stays 0, as the
// template flag switches its addition off at compile time.
template <bool tight_pass>
struct Scalar_sums {
    double delta = 0.0;
    float bound = 0.0f;
    float tight = 0.0f;

    void add(const Bead_change& change) {
        delta += static_cast<double>(change.term);
        bound += change.bound;
        if (tight_pass) tight += change.tight;
    }
};

template <bool tight_pass>
void add_lattice_range(Scalar_sums<tight_pass>& sums, const Float_coordinates& chain, const Estimate_row& row,
                       std::size_t begin, std::size_t end, const Float_site& old_site,
                       const Float_site& new_site) {
    for (std::size_t j = begin; j < end; ++j) {
        const float x = chain.xs[j];
        const float y = chain.ys[j];
        const float z = chain.zs[j];
        sums.add(bead_change(lattice_squared(x - old_site.x, y - old_site.y, z - old_site.z),
                             lattice_squared(x - new_site.x, y - new_site.y, z - new_site.z),
                             row.inverse_targets[j]));
    }
}

// Takes differences and squares in double and narrows only the finished square, so bead_change is
// fed the same kind of input as in the lattice loop.
template <bool tight_pass>
void add_general_range(Scalar_sums<tight_pass>& sums, const Chain_coordinates& chain, const Estimate_row& row,
                       std::size_t begin, std::size_t end, const Point& old_site, const Point& new_site) {
    for (std::size_t j = begin; j < end; ++j) {
        const double x = chain.xs[j];
        const double y = chain.ys[j];
        const double z = chain.zs[j];
        sums.add(
            bead_change(narrowed_square(squared_distance(x - old_site.x, y - old_site.y, z - old_site.z)),
                        narrowed_square(squared_distance(x - new_site.x, y - new_site.y, z - new_site.z)),
                        row.inverse_targets[j]));
    }
}

// Leaves out the moving bead by running one range on either side of it, which keeps a test out of
// the inner loop: count 10 and self 4 give indices 0 to 3 and 5 to 9. A self at or past count
// gives a single range over all beads.
template <bool tight_pass>
Cost_change_sums lattice_change_scalar(const Float_coordinates& chain, const Estimate_row& row,
                                       std::size_t count, std::size_t self, Float_site old_site,
                                       Float_site new_site) {
    Scalar_sums<tight_pass> sums;
    const std::size_t split = self < count ? self : count;
    add_lattice_range(sums, chain, row, 0, split, old_site, new_site);
    if (split < count) add_lattice_range(sums, chain, row, split + 1, count, old_site, new_site);
    return Cost_change_sums{sums.delta, static_cast<double>(sums.bound), static_cast<double>(sums.tight)};
}

template <bool tight_pass>
Cost_change_sums general_change_scalar(const Chain_coordinates& chain, const Estimate_row& row,
                                       std::size_t count, std::size_t self, Point old_site, Point new_site) {
    Scalar_sums<tight_pass> sums;
    const std::size_t split = self < count ? self : count;
    add_general_range(sums, chain, row, 0, split, old_site, new_site);
    if (split < count) add_general_range(sums, chain, row, split + 1, count, old_site, new_site);
    return Cost_change_sums{sums.delta, static_cast<double>(sums.bound), static_cast<double>(sums.tight)};
}

// Set on first use to the front of the supported list, and returned by reference so that
// select_cost_change_kernels can replace it for later callers.
Cost_change_kernels& chosen_cost_change_kernels() {
    static Cost_change_kernels chosen = supported_cost_change_kernels().front();
    return chosen;
}

Cost_change_sums pass_sums(Lattice_change_kernel lattice, General_change_kernel general,
                           const Double_list& list, const Estimate_row& row, std::size_t index,
                           std::size_t count, const Point& new_site) {
    // The old site comes from the list itself, so the estimate has to be asked for before the move
    // is written there.
    const Point old_site = list.point(index);
    // The float copies are used only when the chain and the new site are both on the lattice;
    // otherwise the whole pass reads the double coordinates.
    if (list.floats.off_lattice == 0 &&
        Double_list::Float_copies::on_lattice(new_site.x, new_site.y, new_site.z)) {
        const Double_list::Float_copies& floats = list.floats;
        return lattice(Float_coordinates{floats.xs.data(), floats.ys.data(), floats.zs.data()}, row, count,
                       index, Float_site{floats.xs[index], floats.ys[index], floats.zs[index]},
                       Float_site{static_cast<float>(new_site.x), static_cast<float>(new_site.y),
                                  static_cast<float>(new_site.z)});
    }
    return general(coordinates_of(list), row, count, index, old_site, new_site);
}

// The interval's half-width for a pass whose terms and their error, in units of f, are summed in
// units of the cost scale (cost_change_estimate.h gives the proof).
Cost_change_estimate bounded_change(double sum, double units, double count) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double delta = one_bead_cost_scale * sum;
    // The factors after units are small surcharges that grow with the chain: for 1000 beads, 1016
    // x 2^-22 widens the error by about 0.024 percent. The separate count x 2^-29, about 1.9e-6
    // there, does not depend on the bound, so it remains even when units is 0.
    const double scaled = one_bead_cost_scale *
                          (0x1p-24 * units * (1.0 + (count + 16.0) * 0x1p-22) + count * 0x1p-29) *
                          (1.0 + 0x1p-50);
    const double error = scaled + 0x1p-51 * (std::fabs(delta) + 2.0 * scaled);
    // A sum or bound that overflowed gives NaN for both numbers, the same answer estimate_by gives
    // for a row it cannot estimate.
    if (!std::isfinite(delta) || !std::isfinite(error)) return Cost_change_estimate{nan, nan};
    return Cost_change_estimate{delta, error};
}

// How far the exact double path lies from the real terms, per unit of 2 B + 4 N.
double kappa_of(double count) { return (38.0 + 4.1 * count) * 0x1p-29; }
// The double sums of the terms, per unit of B (first pass) or C (tight pass).
double double_sums_of(double count) { return (count + 4.0) * 0x1p-29; }

// Per unit of B or C: 13.2 or 9.6 for each term, 7.02 for the runs summed in float.
constexpr double first_pass_constant = 20.25;
// The parts add up to 9.6 + 7.02 = 16.62 here and to 13.2 + 7.02 = 20.22 for the first pass. Both
// constants are rounded up, since rounding down would make the interval too narrow.
constexpr double tight_pass_constant = 16.65;

bool estimate_suits(const Target_block& targets, std::size_t index, std::size_t count) {
    return count <= largest_estimated_count && targets.row_suits_fast_step(index);
}

}  // namespace

Cost_change_kernels scalar_cost_change_kernels() {
    return Cost_change_kernels{"scalar", lattice_change_scalar<false>, general_change_scalar<false>,
                               lattice_change_scalar<true>, general_change_scalar<true>};
}

// The order is the preference, as the front becomes the default. The scalar set is added last and
// without a test, so the list is never empty.
std::vector<Cost_change_kernels> supported_cost_change_kernels() {
    std::vector<Cost_change_kernels> supported;
    if (avx512_cost_change_kernels_supported()) supported.push_back(avx512_cost_change_kernels());
    if (avx2_cost_change_kernels_supported()) supported.push_back(avx2_cost_change_kernels());
    supported.push_back(scalar_cost_change_kernels());
    return supported;
}

const Cost_change_kernels& selected_cost_change_kernels() { return chosen_cost_change_kernels(); }

// Searches only the sets supported here; any other name returns false and leaves the choice as it
// was.
bool select_cost_change_kernels(std::string_view name) {
    for (const Cost_change_kernels& kernels : supported_cost_change_kernels())
        if (name == kernels.name) {
            chosen_cost_change_kernels() = kernels;
            return true;
        }
    return false;
}

// Affects speed, not results: it requests the start of a row's inverse targets ahead of their use.
// Rows past the end, narrow blocks and rows unsuited to the fast step are passed over.
void prefetch_estimate_row(const Target_block& targets, std::size_t index) {
    if (index >= targets.rows() || targets.columns() < prefetched_row_length ||
        !targets.row_suits_fast_step(index))
        return;
    // With 4-byte floats this is 16, so j runs 0, 16, 32 and so on, one request per 64 bytes.
    constexpr std::size_t floats_per_line = 64 / sizeof(float);
    const float* inverses = targets.inverse_targets(index);
    for (std::size_t j = 0; j < row_prefetch_distance; j += floats_per_line) {
#if defined(__GNUC__)
        __builtin_prefetch(inverses + j);
#endif
    }
}

namespace {

// The first pass bounds its error by the sums' plain bound, the tight pass by the one that keeps
// each term's distances (cost_change_estimate.h gives both proofs).
Cost_change_estimate estimate_by(Lattice_change_kernel lattice, General_change_kernel general, bool tight,
                                 const Double_list& list, const Target_block& targets, std::size_t index,
                                 std::size_t count, Point new_site) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    if (!estimate_suits(targets, index, count)) return Cost_change_estimate{nan, nan};
    const double n = static_cast<double>(count);
    const Estimate_row row{targets.inverse_targets(index)};
    const Cost_change_sums sums = pass_sums(lattice, general, list, row, index, count, new_site);
    // Allows for the rounding of the exact double path, from the plain bound in both passes. For
    // 100 beads kappa_of gives (38 + 410) x 2^-29, about 8.3e-7.
    const double exact_path = kappa_of(n) * (2.0 * sums.bound + 4.0 * n);
    const double units = tight ? (tight_pass_constant + double_sums_of(n)) * sums.tight + exact_path
                               : (first_pass_constant + double_sums_of(n)) * sums.bound + exact_path;
    return bounded_change(sums.delta, units, n);
}

}  // namespace

Cost_change_estimate estimate_cost_change(const Cost_change_kernels& kernels, const Double_list& list,
                                          const Target_block& targets, std::size_t index, std::size_t count,
                                          Point new_site) {
    return estimate_by(kernels.lattice, kernels.general, false, list, targets, index, count, new_site);
}

// With the scalar kernels the terms are the same as in estimate_cost_change, so only the
// half-width differs, at the price of one more sum per bead.
Cost_change_estimate tight_estimate_cost_change(const Cost_change_kernels& kernels, const Double_list& list,
                                                const Target_block& targets, std::size_t index,
                                                std::size_t count, Point new_site) {
    return estimate_by(kernels.lattice_tight, kernels.general_tight, true, list, targets, index, count,
                       new_site);
}
