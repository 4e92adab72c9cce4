#include "chromlat/expansion/expansion_geometry.h"

#include <cmath>
#include <cstddef>
#include <limits>

#include "chromlat/engine/placement_rules.h"

double squared_distance(double ax, double ay, double az, double bx, double by, double bz) {
    return squared_distance(ax - bx, ay - by, az - bz);
}

namespace {

const Spacing_rule& expansion_rule() {
    static const Spacing_rule rule = make_spacing_rule(min_bead_spacing, max_bond_length);
    return rule;
}

// Scans from the end: the beads placed last are the likeliest to be too close.
bool any_too_close(const Point& q, const double* xs, const double* ys, const double* zs, std::size_t n) {
    const Spacing_rule& rule = expansion_rule();
    for (std::size_t k = n; k-- > 0;) {
        if (too_close(rule, squared_distance(q.x, q.y, q.z, xs[k], ys[k], zs[k]))) return true;
    }
    return false;
}

}  // namespace

Anchor_points scale_anchors(const Double_list& chain, int bead_count, double scale) {
    Anchor_points anchors;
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
            if (squared < reach_squared && std::sqrt(squared) < reach) candidates.push_back(q);
        });
}

bool placement_rejected(const Point& q, const Anchor_points& anchors, const Double_list& fine_chain) {
    const std::size_t last = fine_chain.size() - 1;
    const Point last_bead = fine_chain.point(last);
    const double to_last = squared_distance(q.x, q.y, q.z, last_bead.x, last_bead.y, last_bead.z);
    if (bond_broken(expansion_rule(), to_last)) return true;
    if (any_too_close(q, fine_chain.x_values().data(), fine_chain.y_values().data(),
                      fine_chain.z_values().data(), last))
        return true;
    return any_too_close(q, anchors.xs.data(), anchors.ys.data(), anchors.zs.data(), anchors.xs.size());
}
