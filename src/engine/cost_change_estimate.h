#pragma once

#include <cmath>
#include <cstddef>
#include <string_view>
#include <vector>

#include "chromlat/engine/cost_kernels.h"
#include "chromlat/model/double_list.h"
#include "chromlat/model/target_block.h"

// A cheap estimate of the change of a one-bead cost when the bead moves from one site to
// another, with a rigorous bound on how far the exactly computed change can lie from it:
//
//     |fl(S_new - S_old) - delta| <= error
//
// where S_new and S_old are the double sums the cost kernels compute (terms
// (s (d - t)) (d - t) / (t t) added in index order, s = one_bead_cost_scale). Every step decision that is the
// same over [delta - error, delta + error] is the decision the exact costs would give.
//
// Per other bead j, with t the target, w = s / t^2 (s meaning the double constant) and
// d the distance in real arithmetic from the double coordinate differences, the change of
// the real term is
//
//     w ((d_n - t)^2 - (d_o - t)^2) = w P Q,   P = d_n - d_o,   Q = d_n + d_o - 2t.
//
// The estimate computes this in single precision (unit roundoff f = 2^-24). The squared
// distance s comes from one of two sources:
//  - lattice: every coordinate and the new site are whole numbers below 2^23 in magnitude,
//    held exactly in float (Double_list::Float_copies); differences are exact, and the three
//    squares and two additions round s by at most 3.01 f relative (all terms non-negative);
//  - general: the double squared distance, computed exactly as the cost kernels compute it,
//    rounded to float: 1.01 f relative, or 2^-150 absolute where that is subnormal. In the
//    exact path the double squares, sums and square root add 2.6 u (u = 2^-53) relative.
// Then, for both:
//     r = fl(sqrt(s))   p = fl(r_n - r_o)   sigma = fl(r_n + r_o)   t2 = 2 fl(t) (stored)
//     q = fl(sigma - t2)   term = fl(fl(p q) w_f),  w_f = fl(fl(s / fl(t t))) (stored)
// and the terms are added in double. Where the rounding errors enter (lattice constants, which
// cover the general ones):
//  - |r - d| <= 2.52 f d: s's rounding (its square root halves it) and one of the square root.
//    In the general case fl(s) subnormal adds at most 2^-74 absolute.
//  - p: |p - P| <= 2.52 f (d_n + d_o) + 1.01 f |p| <= 3.55 f sigma, using |p| <= sigma and
//    d_n + d_o <= sigma (1 + 3.6 f).
//  - sigma, t2, q: |q - Q| <= 3.55 f sigma + 1.01 f t2 + 1.01 f |q| <= 4.56 f h, h = sigma + t2.
//  - the product: |term - p q w| <= 3.04 f |p q| w (w_f, the product and the scaling).
//  - together: |p q - P Q| <= e_p |q| + |p| e_q + e_p e_q, which with the product's rounding
//    bounded through |p| <= sigma <= h gives
//        |term - w P Q| <= f w h (6.6 |q| + 4.56 |p| + 16.2 f h).
//    The subnormal case adds at most w 2^-73 (|p| + |q|) <= f w h (15 f h), as h >= t2 >= 2^-19.
// The exact double path is itself off the real terms: each term by at most 9.3 u w (d + |d - t|)^2
// (the square and its root, the subtraction with its cancellation, three products and the
// division), each sum by gamma_(n-1) times the sum of its non-negative terms, and the final
// subtraction by u |S_new - S_old|. As d + |d - t| <= 2d + t, both sites together are within
// (38 + 4.1 N) u w h^2 per bead, which is f w h (kappa_e h) with kappa_e = (38 + 4.1 N) 2^-29.
//
// So each bead contributes at most f w h (6.6 |q| + 4.56 |p| + kappa h) with
// kappa = 2^-19 + (38 + 4.1 N) 2^-29, and as |q| <= h and |p| <= h, at most
//
//     f (12 + kappa) b_j,   b_j = w h h,
//
// which costs three operations a bead instead of ten, for a bound a few times wider (and a few
// times more steps falling back). b_j is computed in float from non-negative factors, so its own
// roundings only scale it by (1 - f)^k; summing the b_j in float likewise. The double sum of the
// terms adds at most (N + 4) u sum |term_j| <= (N + 4) u sum b_j. All of it is covered by
//
//     error = (f (12 + kappa) B (1 + (N + 16) 2^-22) + N 2^-100) (1 + 2^-50) + 2^-52 (|delta| + 2 error')
//
// with B the computed sum of the b_j, the absolute part covering underflow in float products.
// Unrestrained beads (t <= 0) have w = t2 = 0 and contribute exactly 0 to both sums.
//
// A step this leaves open makes a tight pass, which keeps |q| and |p| as the first bound did:
// with c_j = w h (|q| + |p|), computed in float from non-negative factors as b_j is (from the
// same p, q and h: a bead's operations are the same in every pass), each bead contributes at
// most f (8 c_j + kappa b_j), and the double sum of the terms is covered as before, as
// |term_j| <= 1.01 w |p| |q| <= 1.01 c_j. So the tight pass's error is the one above with
// (12 + kappa) B replaced by 8 C + kappa B, C the computed sum of the c_j. Near a fit |q| and
// |p| are small against h, and the interval several times narrower.
//
// Preconditions, each checked, the exact pass running otherwise:
//  - N <= 2^20 (the constants above assume N f <= 2^-4);
//  - every target of the row either at most 0 or within [2^-20, 2^20] (Target_block), so that
//    fl(t) and w are normal floats and no exact term underflows;
//  - every intermediate finite: coordinates so far apart that a square overflows a float, or
//    not finite at all, make delta or error infinite or NaN, which no decision accepts.

struct Cost_change_estimate {
    double delta;  // estimated new cost - old cost
    double error;  // bound on |exact change - delta|; NaN or infinite when unusable
};

// The raw sums of one pass: the terms (double), the b_j and, in a tight pass, the c_j (float
// accumulators, as double).
struct Cost_change_sums {
    double delta;
    double bound;
    double tight;
};

// The bead's row of a target block as the estimate reads it.
struct Estimate_row {
    const float* twice_targets;
    const float* weights;
};

struct Float_coordinates {
    const float* xs;
    const float* ys;
    const float* zs;
};

struct Float_site {
    float x;
    float y;
    float z;
};

// One pass over beads 0 .. count - 1 but self, from the float copies of lattice coordinates or
// from the double coordinates.
using Lattice_change_kernel = Cost_change_sums (*)(const Float_coordinates& chain, const Estimate_row& row,
                                                   std::size_t count, std::size_t self, Float_site old_site,
                                                   Float_site new_site);
using General_change_kernel = Cost_change_sums (*)(const Chain_coordinates& chain, const Estimate_row& row,
                                                   std::size_t count, std::size_t self, Point old_site,
                                                   Point new_site);

// The tight passes sum the c_j as well; they run only for steps the first pass leaves open.
struct Cost_change_kernels {
    const char* name;
    Lattice_change_kernel lattice;
    General_change_kernel general;
    Lattice_change_kernel lattice_tight;
    General_change_kernel general_tight;
};

inline constexpr std::size_t largest_estimated_count = std::size_t{1} << 20;

// How far ahead of the pass, in floats, the vector kernels ask for the row: from a few thousand
// beads on the rows come from memory, and the processor's own prefetching alone left the pass
// waiting for them (0.78 against 0.43 ns a bead at 4,000).
inline constexpr std::size_t row_prefetch_distance = 256;
// Rows from this length on are asked for as soon as the step has drawn its bead: the
// single-precision rows of a block that size fill a 32 MiB last-level cache, while in smaller
// blocks asking only cost time (1.5 % of a 400-bead run).
inline constexpr std::size_t prefetched_row_length = 2048;

Cost_change_kernels scalar_cost_change_kernels();
Cost_change_kernels avx2_cost_change_kernels();    // call only when avx2_cost_kernels_supported()
bool avx512_cost_change_kernels_supported();       // AVX-512 F and DQ
Cost_change_kernels avx512_cost_change_kernels();  // call only when supported
// Every variant this processor runs, the widest first.
std::vector<Cost_change_kernels> supported_cost_change_kernels();
// The variant the steps use: the widest, unless select_cost_change_kernels() named another.
const Cost_change_kernels& selected_cost_change_kernels();
// Makes the steps use the supported variant of that name from now on, so that a benchmark can
// measure a narrower path on a wider processor; false, changing nothing, for any other name.
// Call it before any run starts, never while one steps.
bool select_cost_change_kernels(std::string_view name);

// Asks for the entries row_prefetch_distance past j; a prefetch never faults, so past the row's
// end it is harmless.
inline void prefetch_row_ahead([[maybe_unused]] const Estimate_row& row, [[maybe_unused]] std::size_t j) {
#if defined(__GNUC__)
    __builtin_prefetch(row.twice_targets + j + row_prefetch_distance);
    __builtin_prefetch(row.weights + j + row_prefetch_distance);
#endif
}

// Asks for the first row_prefetch_distance entries of the estimate's row of targets, from
// which on the kernels ask for the rest themselves, in rows of prefetched_row_length or more:
// called as soon as the step has drawn its bead, the row's start arrives while the step lists
// the candidate sites.
void prefetch_estimate_row(const Target_block& targets, std::size_t index);

// The estimate for a move of the bead at index (from 0) of list to new_site, against beads
// 0 .. count - 1 and row index of targets; error NaN where a precondition fails. The caller
// makes sure that list holds count beads and targets the row and its first count columns.
Cost_change_estimate estimate_cost_change(const Cost_change_kernels& kernels, const Double_list& list,
                                          const Target_block& targets, std::size_t index, std::size_t count,
                                          Point new_site);

// The same estimate with the tighter bound the step falls back to before the exact costs;
// error NaN where a precondition fails.
Cost_change_estimate tight_estimate_cost_change(const Cost_change_kernels& kernels, const Double_list& list,
                                                const Target_block& targets, std::size_t index,
                                                std::size_t count, Point new_site);

// The terms of one bead from its two squared distances, in the order the bound above
// assumes; shared by every variant for the beads outside whole vector blocks.
struct Bead_change {
    float term;
    float bound;
    float tight;
};

inline Bead_change bead_change(float s_old, float s_new, float t2, float weight) {
    const float r_old = std::sqrt(s_old);
    const float r_new = std::sqrt(s_new);
    const float p = r_new - r_old;
    const float sigma = r_new + r_old;
    const float q = sigma - t2;
    const float h = sigma + t2;
    const float weighted = weight * h;
    return Bead_change{(p * q) * weight, weighted * h, weighted * (std::fabs(q) + std::fabs(p))};
}

inline float lattice_squared(float dx, float dy, float dz) { return (dx * dx + dy * dy) + dz * dz; }

// A double squared distance rounded to float; infinite from 2^127 on (and for NaN), where the
// conversion itself would be undefined.
inline float narrowed_square(double squared) {
    return squared < 0x1p127 ? static_cast<float>(squared) : INFINITY;
}
