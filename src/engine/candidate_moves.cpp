#include "chromlat/engine/candidate_moves.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "chromlat/engine/distance_bound.h"
#include "chromlat/model/simulation.h"

namespace {

constexpr std::uint32_t all_sites = (1u << 27) - 1;

// The coordinates of the bead at a position. A position the chain does not hold goes to the
// checked getter, which ends the process with its message.
Point bead_at(const Double_list& list, int position) {
    list.require_position(position);
    return list.point(static_cast<std::size_t>(position - 1));
}

// The values one axis runs through: from p - 1, adding 1 while at most p + 1 (the additions only
// grow, so once past it they stay past), kept (bit k) when inside 0 <= v < box. Adding step by step, rather
// than p + offset, keeps an off-lattice bead's candidates exactly where repeated additions put them.
std::uint32_t axis_values(double centre, double box, double (&values)[3]) {
    std::uint32_t kept = 0;
    double value = centre - 1;
    for (int k = 0; k < 3; ++k, value += 1) {
        values[k] = value;
        kept |= static_cast<std::uint32_t>(value <= centre + 1 && value >= 0 && value < box) << k;
    }
    return kept;
}

// The 27-bit mask of the sites whose value on one axis (stride 9 for x, 3 for y, 1 for z) has its
// bit set in a 3-bit axis mask.
constexpr std::array<std::uint32_t, 8> spread_table(int stride) {
    std::array<std::uint32_t, 8> table{};
    for (std::uint32_t axis = 0; axis < 8; ++axis)
        for (int bit = 0; bit < 27; ++bit)
            if ((axis >> (bit / stride % 3)) & 1u) table[axis] |= 1u << bit;
    return table;
}

constexpr std::array<std::uint32_t, 8> x_spread = spread_table(9);
constexpr std::array<std::uint32_t, 8> y_spread = spread_table(3);
constexpr std::array<std::uint32_t, 8> z_spread = spread_table(1);

std::uint32_t spread(const std::uint32_t (&axes)[3]) {
    return x_spread[axes[0]] & y_spread[axes[1]] & z_spread[axes[2]];
}

// Which of an axis's three values equal the bead's own coordinate (the additions may bring none
// back onto it off the lattice).
std::uint32_t equal_values(const double (&values)[3], double centre) {
    return static_cast<std::uint32_t>(values[0] == centre) |
           static_cast<std::uint32_t>(values[1] == centre) << 1 |
           static_cast<std::uint32_t>(values[2] == centre) << 2;
}

// The sites no farther than bound from a chain neighbour; summed x, y, z the squared
// differences give the squared distance exactly as a direct computation would. Comparisons
// with the band's edges settle nearly every site; those inside the band take the square root.
std::uint32_t within_mask(const Candidate_sites& sites, const Point& neighbour, const Distance_bound& bound) {
    double sx[3], sy[3], sz[3];
    for (int k = 0; k < 3; ++k) {
        sx[k] = (sites.x[k] - neighbour.x) * (sites.x[k] - neighbour.x);
        sy[k] = (sites.y[k] - neighbour.y) * (sites.y[k] - neighbour.y);
        sz[k] = (sites.z[k] - neighbour.z) * (sites.z[k] - neighbour.z);
    }
    std::uint32_t below = 0;
    std::uint32_t above = 0;
    double squared[27];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k) {
                const int bit = 9 * i + 3 * j + k;
                squared[bit] = sx[i] + sy[j] + sz[k];
                below |= static_cast<std::uint32_t>(squared[bit] < bound.below) << bit;
                above |= static_cast<std::uint32_t>(squared[bit] > bound.above) << bit;
            }
    std::uint32_t within = below;
    for (std::uint32_t band = ~(below | above) & all_sites; band != 0; band &= band - 1) {
        const int bit = std::countr_zero(band);
        within |= static_cast<std::uint32_t>(!farther_than(squared[bit], bound)) << bit;
    }
    return within;
}

// The bond masks of whole-number chains by the bead's offset from its chain neighbour: the sites
// within the limit of the neighbour depend on that offset alone, so within_mask() is worked out
// once per offset, on the very same squared distances (whole numbers are exact), and looked up.
// Offsets beyond reach on some axis, and limits past the largest tabled one (the table would no
// longer fit the caches), take within_mask() itself.
struct Bond_mask_table {
    std::uint64_t limit_bits = 0;
    bool built = false;
    int reach = -1;  // offsets -reach .. reach on each axis
    std::vector<std::uint32_t> masks;

    std::size_t slot(int dx, int dy, int dz) const {
        const int side = 2 * reach + 1;
        return static_cast<std::size_t>(((dx + reach) * side + dy + reach) * side + dz + reach);
    }
};

constexpr double largest_tabled_limit = 12.0;  // lattice units: 27^3 offsets, 77 KiB
constexpr double largest_whole_coordinate = 0x1p30;

Bond_mask_table make_bond_mask_table(double limit) {
    Bond_mask_table table;
    table.limit_bits = std::bit_cast<std::uint64_t>(limit);
    table.built = true;
    if (!(limit >= 0.0 && limit <= largest_tabled_limit)) return table;
    table.reach = static_cast<int>(std::floor(limit)) + 1;
    const int side = 2 * table.reach + 1;
    table.masks.resize(static_cast<std::size_t>(side * side * side));
    const Distance_bound bound = make_distance_bound(limit);
    const Point origin{0.0, 0.0, 0.0};
    for (int dx = -table.reach; dx <= table.reach; ++dx)
        for (int dy = -table.reach; dy <= table.reach; ++dy)
            for (int dz = -table.reach; dz <= table.reach; ++dz) {
                Candidate_sites offsets;
                for (int k = 0; k < 3; ++k) {
                    offsets.x[k] = dx - 1 + k;
                    offsets.y[k] = dy - 1 + k;
                    offsets.z[k] = dz - 1 + k;
                }
                table.masks[table.slot(dx, dy, dz)] = within_mask(offsets, origin, bound);
            }
    return table;
}

// One table per thread, for the limit of its last run; a run keeps one limit throughout.
const Bond_mask_table& bond_masks_for(double limit) {
    thread_local Bond_mask_table table;
    if (!table.built || table.limit_bits != std::bit_cast<std::uint64_t>(limit))
        table = make_bond_mask_table(limit);
    return table;
}

bool whole(double c, int& value) {
    if (!(std::fabs(c) < largest_whole_coordinate)) return false;
    value = static_cast<int>(c);
    return static_cast<double>(value) == c;
}

// within_mask() for a neighbour, from the table where bead and neighbour stand on whole numbers
// close enough together.
std::uint32_t bond_mask(const Candidate_sites& sites, const Point& centre, const Point& neighbour,
                        const Distance_bound& bound, const Bond_mask_table& table) {
    int c[3], n[3];
    if (table.reach >= 0 && whole(centre.x, c[0]) && whole(centre.y, c[1]) && whole(centre.z, c[2]) &&
        whole(neighbour.x, n[0]) && whole(neighbour.y, n[1]) && whole(neighbour.z, n[2])) {
        const int dx = c[0] - n[0], dy = c[1] - n[1], dz = c[2] - n[2];
        if (std::abs(dx) <= table.reach && std::abs(dy) <= table.reach && std::abs(dz) <= table.reach)
            return table.masks[table.slot(dx, dy, dz)];
    }
    return within_mask(sites, neighbour, bound);
}

}  // namespace

Candidate_sites candidate_sites(const Double_list& list, int bead, int chain_length, double limit) {
    Candidate_sites sites;
    const Point centre = bead_at(list, bead);
    const double box = static_cast<double>(lattice_edge_per_bead * chain_length);
    const std::uint32_t axes[3] = {axis_values(centre.x, box, sites.x), axis_values(centre.y, box, sites.y),
                                   axis_values(centre.z, box, sites.z)};
    const std::uint32_t own[3] = {equal_values(sites.x, centre.x), equal_values(sites.y, centre.y),
                                  equal_values(sites.z, centre.z)};
    const std::uint32_t in_box = spread(axes) & ~spread(own);
    // Neighbours are read only once some point other than the bead's own site is in the box.
    if (in_box == 0) return sites;
    const Distance_bound bound = make_distance_bound(limit);
    const Bond_mask_table& table = bond_masks_for(limit);
    std::uint32_t within = in_box;
    if (bead > 1 && bead < chain_length) {
        within &= bond_mask(sites, centre, bead_at(list, bead - 1), bound, table);
        within &= bond_mask(sites, centre, bead_at(list, bead + 1), bound, table);
    } else if (bead == 1) {
        within &= bond_mask(sites, centre, bead_at(list, 2), bound, table);
    } else if (bead == chain_length) {
        within &= bond_mask(sites, centre, bead_at(list, bead - 1), bound, table);
    }
    sites.mask = within;
    return sites;
}

void list_sites(const Candidate_sites& sites, Point_list& out) {
    out.resize(static_cast<std::size_t>(sites.count()));
    std::uint32_t rest = sites.mask;
    for (Point& site : out) {
        const int bit = std::countr_zero(rest);
        rest &= rest - 1;
        site = Point{sites.x[bit / 9], sites.y[bit / 3 % 3], sites.z[bit % 3]};
    }
}

void fill_around_pos(const Double_list& list, int bead, int chain_length, double limit, Point_list& out) {
    list_sites(candidate_sites(list, bead, chain_length, limit), out);
}

CandidateList Simulation::around_pos(int selector, int bead, int chain_length, double limit) {
    Point_list sites;
    fill_around_pos(selector == fine_chain_selector ? fine_chain : chain, bead, chain_length, limit, sites);
    CandidateList candidates;
    candidates.reserve(sites.size());
    for (const Point& site : sites) candidates.push_back(node{site.x, site.y, site.z, nullptr, nullptr});
    return candidates;
}
