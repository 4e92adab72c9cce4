#pragma once

#include <cmath>
#include <cstddef>

#include "chromlat/model/double_list.h"
#include "chromlat/model/lattice.h"
#include "chromlat/model/node.h"
#include "chromlat/model/point.h"

// The loops behind the cost functions. Every variant computes each term with the same
// operations in the same order and adds the terms one by one in index order, so all
// variants give bit-identical sums; the wide ones only compute several terms at once.
// Pairs whose target is zero or negative carry no restraint and add +0.0.

// Contiguous bead coordinates of a chain, index 0 for the bead at position 1.
struct Chain_coordinates {
    const double* xs;
    const double* ys;
    const double* zs;
};

struct Paired_costs {
    double first;   // one-bead cost with the bead at the first site
    double second;  // one-bead cost with the bead at the second site
};

// The one-bead cost of the bead at index self, for two sites of that bead, in one pass over
// beads 0 .. count - 1; targets is the bead's row of the target matrix.
using Paired_costs_kernel = Paired_costs (*)(const Chain_coordinates& chain, const double* targets,
                                             std::size_t count, std::size_t self, Point first, Point second);

// sum plus the all-pairs terms of a bead at site against beads begin .. end - 1, added in
// index order; targets is the bead's row of the target matrix.
using All_pairs_row_kernel = double (*)(double sum, const Chain_coordinates& chain, const double* targets,
                                        std::size_t begin, std::size_t end, Point site);

struct Cost_kernels {
    const char* name;
    Paired_costs_kernel paired_costs;
    All_pairs_row_kernel all_pairs_row;
};

Cost_kernels scalar_cost_kernels();
bool avx2_cost_kernels_supported();  // true when this processor runs avx2_cost_kernels()
Cost_kernels avx2_cost_kernels();    // only on x86-64; call only when supported
// The widest variant this processor runs, chosen once.
const Cost_kernels& selected_cost_kernels();

inline double bead_distance(const Point& site, double x, double y, double z) {
    return std::sqrt(squared_distance(x - site.x, y - site.y, z - site.z));
}
inline double bead_distance(const Point& site, const Point& bead) {
    return bead_distance(site, bead.x, bead.y, bead.z);
}

// The coordinate arrays of a chain, as every cost loop reads them.
inline Chain_coordinates coordinates_of(const Double_list& list) {
    return Chain_coordinates{list.x_values().data(), list.y_values().data(), list.z_values().data()};
}

inline double one_bead_term(double distance, double target) {
    if (target <= 0.0) return 0.0;
    return (one_bead_cost_scale * (distance - target)) * (distance - target) / (target * target);
}

inline double all_pairs_term(double distance, double target) {
    if (target <= 0.0) return 0.0;
    return ((distance - target) * (distance - target)) / (target * target);
}
