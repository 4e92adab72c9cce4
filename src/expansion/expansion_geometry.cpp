/*
 * Supplies the geometry for growing a fine chain between scaled coarse beads: the anchors, the
 * candidate sites for the next bead, and the test that turns a candidate down. Points already
 * taken are hashed by cube, so that a test reads just the cubes near the candidate. The cheaper
 * tests against the chain's latest beads come before that lookup.
 */
#include "chromlat/expansion/expansion_geometry.h"

#include <cmath>
#include <cstddef>
#include <limits>

#include "chromlat/engine/placement_rules.h"

double squared_distance(double ax, double ay, double az, double bx, double by, double bz) {
    return squared_distance(ax - bx, ay - by, az - bz);
}

namespace {

// Built on the first call and shared, so the bond test and both spacing tests use the same limits.
const Spacing_rule& expansion_rule() {
    static const Spacing_rule rule = make_spacing_rule(min_bead_spacing, max_bond_length);
    return rule;
}

// The cube of a point along one axis, or false where the coordinate is too large to name one.
bool cell_of(double c, double edge, std::int64_t& cell) {
    // The negated comparison also turns away a coordinate that is not a number. Below this bound
    // the cube number fits the 64-bit integer.
    constexpr double largest = 0x1p40;  // lattice units
    if (!(std::fabs(c) < largest)) return false;
    // Rounding down, not towards zero, keeps cubes equally wide across the origin: with edge 4,
    // -0.5 lies in cube -1 and 7.9 in cube 1.
    cell = static_cast<std::int64_t>(std::floor(c / edge));
    return true;
}

// Cubes 2^21 apart share a key: their points are then read together, which changes no answer.
std::uint64_t cell_key(std::int64_t x, std::int64_t y, std::int64_t z) {
    // Three fields of 21 bits fill 63 bits. Masking maps negative cubes too: -1 becomes 2^21 - 1.
    constexpr std::uint64_t mask = (1u << 21) - 1;
    return (static_cast<std::uint64_t>(x) & mask) << 42 | (static_cast<std::uint64_t>(y) & mask) << 21 |
           (static_cast<std::uint64_t>(z) & mask);
}

bool any_too_close(const Point& q, const std::vector<Point>& points) {
    const Spacing_rule& rule = expansion_rule();
    for (const Point& p : points)
        if (too_close(rule, squared_distance(q.x, q.y, q.z, p.x, p.y, p.z))) return true;
    return false;
}

}  // namespace

Anchor_points scale_anchors(const Double_list& chain, int bead_count, double scale) {
    Anchor_points anchors;
    // Chain positions count from 1 but anchors from 0, so coarse bead 5 is anchor 4.
    for (int position = 1; position <= bead_count; ++position) {
        anchors.xs.push_back(chain.get_x_value(position) * scale);
        anchors.ys.push_back(chain.get_y_value(position) * scale);
        anchors.zs.push_back(chain.get_z_value(position) * scale);
    }
    return anchors;
}

void fill_expansion_candidates(Point_list& candidates, const Point& previous, const Point& target,
                               double reach_squared) {
    candidates.clear();
    // A squared distance not below reach_squared cannot have a smaller root.
    double reach = std::sqrt(reach_squared);
    for_each_box_site(
        previous, max_bond_length, std::numeric_limits<long>::max(), [&](double x, double y, double z) {
            const Point q{x, y, z};
            const double squared = squared_distance(q.x, q.y, q.z, target.x, target.y, target.z);
            // Two different squares can have roots that round to the same number; the second test
            // drops such a point.
            if (squared < reach_squared && std::sqrt(squared) < reach) candidates.push_back(q);
        });
}

void Spacing_index::add(const Point& point) {
    static_assert(min_bead_spacing < reach && forbidden_spacing < reach, "reach covers the spacing rule");
    std::int64_t x, y, z;
    if (cell_of(point.x, cell_edge, x) && cell_of(point.y, cell_edge, y) && cell_of(point.z, cell_edge, z))
        cells_[cell_key(x, y, z)].push_back(point);
    else
        strays_.push_back(point);
}

bool Spacing_index::any_too_close(const Point& q) const {
    if (::any_too_close(q, strays_)) return true;
    std::int64_t low[3], high[3];
    const double centre[3] = {q.x, q.y, q.z};
    // A span of 6 units over cubes of 4 touches two or three cubes per axis, so at most 27 are
    // looked up. For q.x = 5 the span 2 to 8 covers cubes 0 to 2.
    for (int axis = 0; axis < 3; ++axis)
        if (!cell_of(centre[axis] - reach, cell_edge, low[axis]) ||
            !cell_of(centre[axis] + reach, cell_edge, high[axis])) {
            // Without a cube range on some axis, every stored point is read instead; the strays
            // were read above.
            for (const auto& cell : cells_)
                if (::any_too_close(q, cell.second)) return true;
            return false;
        }
    for (std::int64_t x = low[0]; x <= high[0]; ++x)
        for (std::int64_t y = low[1]; y <= high[1]; ++y)
            for (std::int64_t z = low[2]; z <= high[2]; ++z) {
                const auto cell = cells_.find(cell_key(x, y, z));
                if (cell != cells_.end() && ::any_too_close(q, cell->second)) return true;
            }
    return false;
}

bool placement_rejected(const Point& q, const Spacing_index& spacing, const Double_list& fine_chain) {
    const Point last_bead = fine_chain.point(fine_chain.size() - 1);
    const double to_last = squared_distance(q.x, q.y, q.z, last_bead.x, last_bead.y, last_bead.z);
    // The last bead is in spacing too; the bond test covers its spacing already. The beads placed
    // last are the likeliest to be too close, and reading them first spares most rejections the index.
    if (bond_broken(expansion_rule(), to_last)) return true;
    constexpr std::size_t recent_beads = 16;
    const Spacing_rule& rule = expansion_rule();
    // The decrement in the condition skips the last bead, tested above. With 20 beads this reads
    // indices 18 down to 3; with one bead it reads none.
    for (std::size_t k = fine_chain.size() - 1, read = 0; k-- > 0 && read < recent_beads; ++read) {
        const Point bead = fine_chain.point(k);
        if (too_close(rule, squared_distance(q.x, q.y, q.z, bead.x, bead.y, bead.z))) return true;
    }
    return spacing.any_too_close(q);
}
