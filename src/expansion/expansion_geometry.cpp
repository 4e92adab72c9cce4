#include "expansion/expansion_geometry.h"

#include <cmath>
#include <cstddef>

double squared_distance(double ax, double ay, double az, double bx, double by, double bz) {
    return squared_distance(ax - bx, ay - by, az - bz);
}

namespace {

// The integer range of one box axis; first > last when it holds no usable value.
struct Axis_range {
    long first = 1;
    long last = 0;
};

// Bounds are truncated toward zero, so an upper bound in (-1, 0) still reaches 0.
Axis_range box_axis(double p) {
    Axis_range range;
    if (!(std::fabs(p) < 1e15)) return range;
    range.first = static_cast<long>((p - expansion_max_bond) - 1.0);
    range.last = static_cast<long>((p + expansion_max_bond) + 1.0);
    if (range.first < 0) range.first = 0;
    return range;
}

bool spacing_broken(double distance) {
    return distance < expansion_min_spacing || distance == expansion_forbidden;
}

// The square root rounds monotonically, so from a squared distance of 9 on the distance is at
// least 3 and breaks no spacing rule; only nearer points need the exact test.
bool spacing_broken_squared(double squared) { return squared < 9.0 && spacing_broken(std::sqrt(squared)); }

// Scans from the end: the beads placed last are the likeliest to be too close.
bool any_spacing_broken(const node& q, const double* xs, const double* ys, const double* zs, std::size_t n) {
    for (std::size_t k = n; k-- > 0;) {
        if (spacing_broken_squared(squared_distance(q.x, q.y, q.z, xs[k], ys[k], zs[k]))) return true;
    }
    return false;
}

}  // namespace

double point_distance(double ax, double ay, double az, double bx, double by, double bz) {
    return std::sqrt(squared_distance(ax, ay, az, bx, by, bz));
}

Anchor_points scale_anchors(const Double_list& chain, int bead_count, double scale) {
    Anchor_points anchors;
    for (int position = 1; position <= bead_count; ++position) {
        anchors.xs.push_back(chain.get_x_value(position) * scale);
        anchors.ys.push_back(chain.get_y_value(position) * scale);
        anchors.zs.push_back(chain.get_z_value(position) * scale);
    }
    return anchors;
}

void fill_expansion_candidates(CandidateList& candidates, const node& previous, const node& target,
                               double reach_squared) {
    candidates.clear();
    // A squared distance not below reach_squared cannot have a smaller root.
    double reach = std::sqrt(reach_squared);
    Axis_range xr = box_axis(previous.x), yr = box_axis(previous.y), zr = box_axis(previous.z);
    for (long x = xr.first; x <= xr.last; ++x) {
        for (long y = yr.first; y <= yr.last; ++y) {
            for (long z = zr.first; z <= zr.last; ++z) {
                node q{static_cast<double>(x), static_cast<double>(y), static_cast<double>(z), nullptr,
                       nullptr};
                double squared = squared_distance(q.x, q.y, q.z, target.x, target.y, target.z);
                if (squared < reach_squared && std::sqrt(squared) < reach) candidates.push_back(q);
            }
        }
    }
}

bool placement_rejected(const node& q, const Anchor_points& anchors, const Double_list& fine_chain) {
    std::size_t last = fine_chain.xs.size() - 1;
    double bond =
        point_distance(q.x, q.y, q.z, fine_chain.xs[last], fine_chain.ys[last], fine_chain.zs[last]);
    if (spacing_broken(bond) || bond > expansion_max_bond) return true;
    if (any_spacing_broken(q, fine_chain.xs.data(), fine_chain.ys.data(), fine_chain.zs.data(), last))
        return true;
    return any_spacing_broken(q, anchors.xs.data(), anchors.ys.data(), anchors.zs.data(), anchors.xs.size());
}
