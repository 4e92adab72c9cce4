#include <cstdint>
#include <iostream>

#include "chromlat/model/simulation.h"

bool Simulation::rand_initialize() { return rand_initialize(std::cout); }

bool Simulation::rand_initialize(std::ostream& out) {
    chain = Double_list();
    chain.reserve(bead_count > 0 ? static_cast<std::size_t>(bead_count) : 0);
    // The driver passes 5 x bead_count; a smaller edge would make the first draws divide by zero.
    const std::uint32_t edge = lattice_size > 0 ? static_cast<std::uint32_t>(lattice_size) : 1;
    for (int i = 0; i < bead_count; ++i) {
        if (i == 0) {
            const double x = draw() % edge;
            const double y = draw() % edge;
            const double z = draw() % edge;
            chain.append_node(x, y, z);
            continue;
        }
        const CandidateList next = find_neighbours_init(chain);
        if (next.empty()) {
            out << "The size of candidate nodes are 0! initialization failed! There are no enough space. "
                   "Erase everything and restar"
                << std::endl;
            chain.clear();
            return false;
        }
        chain.append_node(next.front().x, next.front().y, next.front().z);
    }
    // The initial spacing of 2 already keeps the beads apart for any radius up to 2.
    if (chain_exclusion.active()) chain_exclusion.reset(chain_exclusion.radius(), chain);
    return true;
}
