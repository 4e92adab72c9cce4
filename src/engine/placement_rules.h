#pragma once

#include <algorithm>
#include <cmath>

#include "chromlat/engine/distance_bound.h"
#include "chromlat/model/lattice.h"
#include "chromlat/model/point.h"

// Where a newly placed bead may go, for the initial chain and the expansion alike.

// Calls visit(x, y, z) for the lattice sites of the box around centre: per axis from
// trunc(c - half_width - 1) to trunc(c + half_width + 1), so the box reaches one site further
// down than up, kept within 0 <= v < end; x outermost, z innermost, each ascending. A centre
// too far out for the truncation to be exact has no box.
template <class Visit>
void for_each_box_site(const Point& centre, double half_width, long end, Visit&& visit) {
    struct Axis_range {
        long first = 1;
        long last = 0;  // first > last: no site
    };
    auto axis = [&](double c) {
        Axis_range range;
        if (!(std::fabs(c) < 1e15)) return range;
        range.first = std::max(0L, static_cast<long>((c - half_width) - 1.0));
        range.last = std::min(end - 1, static_cast<long>((c + half_width) + 1.0));
        return range;
    };
    const Axis_range xs = axis(centre.x), ys = axis(centre.y), zs = axis(centre.z);
    for (long x = xs.first; x <= xs.last; ++x)
        for (long y = ys.first; y <= ys.last; ++y)
            for (long z = zs.first; z <= zs.last; ++z)
                visit(static_cast<double>(x), static_cast<double>(y), static_cast<double>(z));
}

// The spacing a placed bead keeps: from every bead at least the minimum spacing and never
// exactly 2 sqrt(2), and from the bead it bonds to also at most the longest bond.
struct Spacing_rule {
    Distance_bound min_spacing;
    Distance_bound forbidden;
    Distance_bound max_bond;
    double clear_above;  // squared lattice units; farther beads are never too close (NaN: no shortcut)
};

inline Spacing_rule make_spacing_rule(double min_spacing, double max_bond) {
    const Distance_bound min_bound = make_distance_bound(min_spacing);
    const Distance_bound forbidden = make_distance_bound(forbidden_spacing);
    return Spacing_rule{min_bound, forbidden, make_distance_bound(max_bond),
                        std::isnan(min_bound.above) ? NAN : std::max(min_bound.above, forbidden.above)};
}

// Whether a bead at this squared distance from another is too close to it. Most beads are
// far, and one comparison clears them.
inline bool too_close(const Spacing_rule& rule, double squared) {
    if (squared > rule.clear_above) return false;
    return closer_than(squared, rule.min_spacing) || exactly_at(squared, rule.forbidden);
}

// Whether a bead at this squared distance from the bead it bonds to breaks the rule.
inline bool bond_broken(const Spacing_rule& rule, double squared) {
    return too_close(rule, squared) || farther_than(squared, rule.max_bond);
}
