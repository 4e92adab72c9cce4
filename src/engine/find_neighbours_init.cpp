#include "chromlat/engine/placement_rules.h"
#include "chromlat/messages/fatal.h"
#include "chromlat/model/simulation.h"

namespace {

// A site is legal when it keeps the spacing rule. The verdict does not depend on the order
// of the beads, so the last bead, the one that rejects most sites, is tested first.
bool legal_site(const Double_list& list, double x, double y, double z, const Spacing_rule& rule) {
    const std::size_t last = list.size() - 1;
    const Point last_bead = list.point(last);
    if (bond_broken(rule, squared_distance(x - last_bead.x, y - last_bead.y, z - last_bead.z))) return false;
    for (std::size_t j = 0; j < last; ++j) {
        const Point bead = list.point(j);
        if (too_close(rule, squared_distance(x - bead.x, y - bead.y, z - bead.z))) return false;
    }
    return true;
}

}  // namespace

CandidateList Simulation::find_neighbours_init(const Double_list& list) {
    if (list.count == 0 || list.size() == 0) {
        fail("The doubly linked list is empty, cannot find legal positions for next node!", "");
    }
    const std::size_t last = list.size() - 1;
    candidate_buffer.clear();
    for_each_box_site(list.point(last), max_init_bond, lattice_size, [this](double x, double y, double z) {
        candidate_buffer.push_back(Point{x, y, z});
    });
    const Spacing_rule rule = make_spacing_rule(min_distance, max_init_bond);
    // Draws are with replacement, and the attempts stop one short of the number of sites.
    for (std::size_t attempt = 1; attempt < candidate_buffer.size(); ++attempt) {
        const Point& site = candidate_buffer[draw() % candidate_buffer.size()];
        const double x = static_cast<int>(site.x);
        const double y = static_cast<int>(site.y);
        const double z = static_cast<int>(site.z);
        if (legal_site(list, x, y, z, rule))
            return CandidateList{node{site.x, site.y, site.z, nullptr, nullptr}};
    }
    return {};
}
