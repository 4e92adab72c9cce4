#include "engine/distance_bound.h"
#include "messages/fatal.h"
#include "model/simulation.h"

namespace {

// One axis of the box around a bead, ends included. Truncation follows the subtraction, so
// the range reaches one site further down than up.
struct Axis_range {
    int low;
    int high;
};

Axis_range axis_range(double centre, double half_width) {
    return Axis_range{static_cast<int>(centre - half_width - 1), static_cast<int>(centre + half_width + 1)};
}

// Every lattice site of the box around a bead, x outermost, z innermost, all ascending.
void fill_box(const node& centre, double half_width, int lattice_size, CandidateList& box) {
    box.clear();
    const Axis_range xs = axis_range(centre.x, half_width);
    const Axis_range ys = axis_range(centre.y, half_width);
    const Axis_range zs = axis_range(centre.z, half_width);
    auto inside = [lattice_size](int value) { return value >= 0 && value < lattice_size; };
    for (int x = xs.low; x <= xs.high; ++x) {
        if (!inside(x)) continue;
        for (int y = ys.low; y <= ys.high; ++y) {
            if (!inside(y)) continue;
            for (int z = zs.low; z <= zs.high; ++z)
                if (inside(z)) box.push_back(node{double(x), double(y), double(z), nullptr, nullptr});
        }
    }
}

struct Placement_rules {
    Distance_bound min_distance;
    Distance_bound forbidden;  // 2 sqrt 2, which the lattice would otherwise allow as a spacing
    Distance_bound max_bond;
};

// A site is legal when no bead is too close or exactly 2 sqrt 2 away and the last bead is
// also near enough. The verdict does not depend on the order of the beads, so the last bead,
// the one that rejects most sites, is tested first.
bool legal_site(const Double_list& list, double x, double y, double z, const Placement_rules& rules) {
    const std::size_t last = list.xs.size() - 1;
    const double to_last = squared_distance(x - list.xs[last], y - list.ys[last], z - list.zs[last]);
    if (closer_than(to_last, rules.min_distance) || exactly_at(to_last, rules.forbidden) ||
        farther_than(to_last, rules.max_bond))
        return false;
    for (std::size_t j = 0; j < last; ++j) {
        const double squared = squared_distance(x - list.xs[j], y - list.ys[j], z - list.zs[j]);
        if (closer_than(squared, rules.min_distance) || exactly_at(squared, rules.forbidden)) return false;
    }
    return true;
}

}  // namespace

CandidateList Simulation::find_neighbours_init(const Double_list& list) {
    if (list.count == 0 || list.xs.empty()) {
        fail("The doubly linked list is empty, cannot find legal positions for next node!", "");
    }
    const std::size_t last = list.xs.size() - 1;
    fill_box(node{list.xs[last], list.ys[last], list.zs[last], nullptr, nullptr}, max_init_bond, lattice_size,
             candidate_buffer);
    const Placement_rules rules{make_distance_bound(min_distance), make_distance_bound(2.8284271247461903),
                                make_distance_bound(max_init_bond)};
    // Draws are with replacement, and the attempts stop one short of the number of sites.
    for (std::size_t attempt = 1; attempt < candidate_buffer.size(); ++attempt) {
        const node& site = candidate_buffer[draw() % candidate_buffer.size()];
        const double x = static_cast<int>(site.x);
        const double y = static_cast<int>(site.y);
        const double z = static_cast<int>(site.z);
        if (legal_site(list, x, y, z, rules)) return CandidateList{site};
    }
    return {};
}
