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
// Per other bead j, with t the target, v = 1 / t and d the distance in real arithmetic from the
// double coordinate differences, the change of the real term is
//
//     s ((d_n v - 1)^2 - (d_o v - 1)^2) = s G A,   G = P v,   A = S v - 2,
//     P = d_n - d_o,   S = d_n + d_o,
//
// so that the block needs only v of each pair (one float, 4 bytes a bead): the estimate sums
// G A and multiplies by s once, in double. It computes in single precision (unit roundoff
// f = 2^-24). The squared distance comes from one of two sources:
//  - lattice: every coordinate and the new site are whole numbers below 2^23 in magnitude,
//    held exactly in float (Double_list::Float_copies); differences are exact, and the three
//    squares and two additions round it by at most 3.01 f relative (all terms non-negative);
//  - general: the double squared distance, computed exactly as the cost kernels compute it,
//    rounded to float: 1.01 f relative, or 2^-150 absolute where that is subnormal. In the
//    exact path the double squares, sums and square root add 2.6 u (u = 2^-53) relative.
// Then, for both:
//     r = fl(sqrt(sq))   p = fl(r_n - r_o)   sigma = fl(r_n + r_o)   w = fl(v) (stored)
//     m = fl(sigma w)   a = fl(m - 2)   g = fl(p w)   term = fl(g a)   h = fl(m + 2)
// Where the rounding errors enter (lattice constants, which cover the general ones):
//  - |r - d| <= 2.52 f d: the square's rounding (its square root halves it) and one of the
//    square root. In the general case a subnormal square adds at most 2^-74 absolute.
//  - |p - P| <= 3.55 f sigma and |sigma - S| <= 3.55 f sigma, using |p| <= sigma and
//    d_n + d_o <= sigma (1 + 3.6 f).
//  - w = v (1 + e), |e| <= 1.0001 f (the double division and the rounding to float).
//  - |m - S v| <= 5.5502 f m, so |a - A| <= 5.5502 f m + 1.0001 f |a|;
//    |g - G| <= 3.55 f m + 2.0002 f |g|, as sigma v and |p| v are within 2.0002 f of m and |g|.
//  - the product: |term - G A| <= |g| |a - A| + |A| |g - G| + f |g a|, which is at most
//        f (5.5502 |g| m + 3.55 |a| m + 4.0003 |g| |a|)
//    to first order. Rounding is monotone, so |g| <= m (as |p| <= sigma), |a| <= h and m <= h
//    hold exactly for the computed values, and this is at most 13.11 f b_j, b_j = fl(m h), or,
//    keeping the sizes, 9.56 f c_j, c_j = fl(fl(|g| h) + fl(|a| m)). The second-order terms are
//    below 100 f^2 m h, inside the rounded-up constants 13.2 and 9.6.
//  - a subnormal square (d below 2^-63, general case only) adds at most 2^-51 h <= 2^-30 per
//    bead, as then sigma <= 2 (the move is at most sqrt 3 long) and w <= 2^20: N 2^-29 absolute
//    covers it and any underflow of a float product.
// The exact double path is itself off the real terms: both sites together by at most
// (38 + 4.1 N) u s (S v + 2)^2 per bead (the square and its root, the subtraction with its
// cancellation, three products and the division, each sum by gamma_(n-1) times the sum of its
// non-negative terms, and the final subtraction by u |S_new - S_old|); as
// (S v + 2)^2 <= (2 b_j + 4)(1 + 16 f), all beads together by kappa f (2 B + 4 N) in units of s,
// kappa = (38 + 4.1 N) 2^-29.
//
// The passes add their terms in float in runs of eight per vector lane before they add them in
// double, which errs by at most gamma_7 sum |term_j| <= 7.02 f B, as |term_j| <= (1 + 3 f) b_j;
// the double sums add (N + 4) u sum |term_j| <= (N + 4) 2^-29 f B. B, the sum of the b_j, is
// computed in float from non-negative factors, so its roundings only scale it, by at most
// (1 + (N + 16) 2^-22). All of it is covered, in units of s, by
//
//     units = (20.25 + (N + 4) 2^-29) B + kappa (2 B + 4 N)
//     error = (s (f units (1 + (N + 16) 2^-22) + N 2^-29)) (1 + 2^-50) + 2^-51 (|delta| + 2 error')
//
// with delta = fl(s sum term_j); the last part covers that product and the exact path's final
// subtraction. Unrestrained beads (t <= 0) have w = 0, so that m, g, term and b_j are exactly 0.
//
// A step this leaves open makes a tight pass, which keeps the sizes of the factors:
// units = (16.65 + (N + 4) 2^-29) C + kappa (2 B + 4 N), C the float sum of the c_j (9.6 per term
// and 7.02 for the runs, as |term_j| <= (1 + f) c_j, |a| being at most h), the rest as above. Its
// terms, and so its delta, are the first pass's: a bead's operations are the same in every pass.
// Near a fit |a| and |g| are small against h, and the interval several times narrower.
//
// Preconditions, each checked, the exact pass running otherwise:
//  - N <= 2^20 (the constants above assume N f <= 2^-4);
//  - every target of the row either at most 0 or within [2^-20, 2^20] (Target_block), so that
//    w is a normal float and no exact term underflows;
//  - every intermediate finite: coordinates so far apart that a square overflows a float, or
//    not finite at all, make delta or error infinite or NaN, which no decision accepts.

struct Cost_change_estimate {
    double delta;  // estimated new cost - old cost
    double error;  // bound on |exact change - delta|; NaN or infinite when unusable
};

// The raw sums of one pass, in units of s: the terms (double), the b_j and, in a tight pass, the
// c_j (float accumulators, as double).
struct Cost_change_sums {
    double delta;
    double bound;
    double tight;
};

// The bead's row of a target block as the estimate reads it.
struct Estimate_row {
    const float* inverse_targets;
};

// Terms a first pass adds in float, per vector lane, before it adds them in double (the bound's
// gamma_7).
inline constexpr std::size_t float_run_length = 8;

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
bool avx2_cost_change_kernels_supported();         // AVX2 and FMA
Cost_change_kernels avx2_cost_change_kernels();    // call only when supported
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
    __builtin_prefetch(row.inverse_targets + j + row_prefetch_distance);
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

inline Bead_change bead_change(float s_old, float s_new, float inverse) {
    const float r_old = std::sqrt(s_old);
    const float r_new = std::sqrt(s_new);
    const float p = r_new - r_old;
    const float sigma = r_new + r_old;
    const float m = sigma * inverse;
    const float a = m - 2.0f;
    const float g = p * inverse;
    const float h = m + 2.0f;
    return Bead_change{g * a, m * h, std::fabs(g) * h + std::fabs(a) * m};
}

inline float lattice_squared(float dx, float dy, float dz) { return (dx * dx + dy * dy) + dz * dz; }

// A double squared distance rounded to float; infinite from 2^127 on (and for NaN), where the
// conversion itself would be undefined.
inline float narrowed_square(double squared) {
    return squared < 0x1p127 ? static_cast<float>(squared) : INFINITY;
}
