#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "chromlat/model/double_list.h"
#include "chromlat/model/point.h"

// One structure's bead coordinates, in chain order.
using Bead_coordinates = std::vector<Point>;

// The chain's beads as coordinates.
Bead_coordinates bead_coordinates_of(const Double_list& chain);

// The rigid motion that lays one structure on another with the least RMSD over rotations and
// reflections: x goes to rotation (x - moving_centre) + fixed_centre. A mirror image of a
// chain fits Hi-C distances exactly as well as the chain, so runs are compared up to one.
struct Superposition {
    std::array<std::array<double, 3>, 3> rotation;  // orthogonal; its determinant is -1 when mirrored
    Point moving_centre;
    Point fixed_centre;
    bool mirrored;  // a reflection fitted better than every rotation
    double rmsd;    // of the moved structure against the fixed one
};

// The least-RMSD superposition of moving onto fixed (Kabsch: the singular value decomposition of
// their covariance; the orthogonal factor is kept whatever its determinant, which is the better
// of the proper and the improper fit, a proper one when both fit alike). Both must have the same
// number of beads, at least one.
Superposition superpose(const Bead_coordinates& moving, const Bead_coordinates& fixed);

// The structure moved by the superposition.
Bead_coordinates moved_by(const Superposition& motion, const Bead_coordinates& structure);

// The root mean square distance between the beads of two structures as they lie.
double rmsd_as_placed(const Bead_coordinates& a, const Bead_coordinates& b);

// The radius of gyration: the root mean square distance of the beads from their centre.
double radius_of_gyration(const Bead_coordinates& structure);
