#pragma once

#include <cmath>

#include "chromlat/model/node.h"

// Compares a distance, given as its square, with a fixed limit exactly as sqrt(squared) would,
// but takes the square root only in a narrow band around limit squared. Outside the band
// the answer cannot depend on rounding: the band is 2^-40 wide relative, the rounding of
// the square root and of the band edges is about 2^-53.
struct Distance_bound {
    double limit;  // lattice units
    double below;  // squared lattice units; under it sqrt rounds below limit (NaN: no band)
    double above;  // squared lattice units; over it sqrt rounds above limit (NaN: no band)
};

inline Distance_bound make_distance_bound(double limit) {
    // Far from 1 the square could under- or overflow; there every test takes the square root.
    if (!(limit >= 0x1p-500 && limit <= 0x1p500)) return Distance_bound{limit, NAN, NAN};
    const double squared = limit * limit;
    return Distance_bound{limit, squared * (1.0 - 0x1p-40), squared * (1.0 + 0x1p-40)};
}

// sqrt(squared) > bound.limit
inline bool farther_than(double squared, const Distance_bound& bound) {
    if (squared < bound.below) return false;
    if (squared > bound.above) return true;
    return std::sqrt(squared) > bound.limit;
}

// sqrt(squared) < bound.limit
inline bool closer_than(double squared, const Distance_bound& bound) {
    if (squared < bound.below) return true;
    if (squared > bound.above) return false;
    return std::sqrt(squared) < bound.limit;
}

// sqrt(squared) == bound.limit
inline bool exactly_at(double squared, const Distance_bound& bound) {
    if (squared < bound.below || squared > bound.above) return false;
    return std::sqrt(squared) == bound.limit;
}
