#include "engine/candidate_moves.h"

#include <cstddef>

#include "engine/distance_bound.h"
#include "model/simulation.h"

namespace {

// The coordinates of the bead at a position. A position the chain does not hold goes to the
// checked getter, which ends the process with its message.
Point bead_at(const Double_list& list, int position) {
    list.require_position(position);
    return list.point(static_cast<std::size_t>(position - 1));
}

// The values one axis runs through: from p - 1, adding 1 while at most p + 1, keeping those
// inside 0 <= v < box. Adding step by step, rather than p + offset, keeps an off-lattice
// bead's candidates exactly where repeated additions put them.
struct Axis_values {
    int count = 0;
    double values[3];
};

Axis_values axis_values(double centre, double box) {
    Axis_values axis;
    double value = centre - 1;
    for (int pass = 0; pass < 3 && value <= centre + 1; ++pass, value += 1)
        if (value >= 0 && value < box) axis.values[axis.count++] = value;
    return axis;
}

// Squared differences, per axis value, to one chain neighbour; summed x, y, z they give the
// squared distance exactly as a direct computation would.
struct Neighbour_squares {
    double x[3];
    double y[3];
    double z[3];
};

Neighbour_squares squares_to(const Point& neighbour, const Axis_values (&axes)[3]) {
    Neighbour_squares squares;
    const double coordinates[3] = {neighbour.x, neighbour.y, neighbour.z};
    double* rows[3] = {squares.x, squares.y, squares.z};
    for (int axis = 0; axis < 3; ++axis)
        for (int k = 0; k < axes[axis].count; ++k) {
            const double difference = axes[axis].values[k] - coordinates[axis];
            rows[axis][k] = difference * difference;
        }
    return squares;
}

// Bead - 1 and bead + 1 inside the chain, bead 2 for the first bead, bead - 1 for the last.
int read_neighbours(const Double_list& list, int bead, int chain_length, const Axis_values (&axes)[3],
                    Neighbour_squares (&squares)[2]) {
    if (bead > 1 && bead < chain_length) {
        squares[0] = squares_to(bead_at(list, bead - 1), axes);
        squares[1] = squares_to(bead_at(list, bead + 1), axes);
        return 2;
    }
    if (bead == 1) {
        squares[0] = squares_to(bead_at(list, 2), axes);
        return 1;
    }
    if (bead == chain_length) {
        squares[0] = squares_to(bead_at(list, bead - 1), axes);
        return 1;
    }
    return 0;
}

}  // namespace

void fill_around_pos(const Double_list& list, int bead, int chain_length, double limit, CandidateList& out) {
    const Point centre = bead_at(list, bead);
    const double box = static_cast<double>(lattice_edge_per_bead * chain_length);
    const Axis_values axes[3] = {axis_values(centre.x, box), axis_values(centre.y, box),
                                 axis_values(centre.z, box)};
    const int points = axes[0].count * axes[1].count * axes[2].count;
    // Neighbours are read only once some point other than the bead's own site is in the box.
    if (points == 0 || (points == 1 && axes[0].values[0] == centre.x && axes[1].values[0] == centre.y &&
                        axes[2].values[0] == centre.z)) {
        out.clear();
        return;
    }
    Neighbour_squares squares[2];
    const int neighbours = read_neighbours(list, bead, chain_length, axes, squares);
    if (neighbours == 1) squares[1] = squares[0];
    const Distance_bound bound = make_distance_bound(limit);
    // Gathered here, then copied: growing out site by site costs a round trip through memory
    // for its end pointer at every site.
    Point kept[27];
    int count = 0;
    for (int i = 0; i < axes[0].count; ++i)
        for (int j = 0; j < axes[1].count; ++j)
            for (int k = 0; k < axes[2].count; ++k) {
                const Point site{axes[0].values[i], axes[1].values[j], axes[2].values[k]};
                const bool own_site = site.x == centre.x && site.y == centre.y && site.z == centre.z;
                const bool within =
                    neighbours == 0 ||
                    (!farther_than(squares[0].x[i] + squares[0].y[j] + squares[0].z[k], bound) &&
                     !farther_than(squares[1].x[i] + squares[1].y[j] + squares[1].z[k], bound));
                kept[count] = site;
                count += !own_site && within;
            }
    out.resize(static_cast<std::size_t>(count));
    for (int n = 0; n < count; ++n) out[n] = node{kept[n].x, kept[n].y, kept[n].z, nullptr, nullptr};
}

CandidateList Simulation::around_pos(int selector, int bead, int chain_length, double limit) {
    CandidateList candidates;
    fill_around_pos(selector == fine_chain_selector ? fine_chain : chain, bead, chain_length, limit,
                    candidates);
    return candidates;
}
