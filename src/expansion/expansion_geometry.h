#pragma once

#include <vector>

#include "chromlat/model/double_list.h"
#include "chromlat/model/node.h"
#include "chromlat/model/point.h"

// The scaled coarse beads, kept contiguous for the distance tests of every attempt.
class Anchor_points {
public:
    std::vector<double> xs;  // lattice units
    std::vector<double> ys;
    std::vector<double> zs;

    Point at(int index) const { return Point{xs[index], ys[index], zs[index]}; }
};

double squared_distance(double ax, double ay, double az, double bx, double by, double bz);

// Coarse beads 1 .. bead_count of chain, each coordinate multiplied by scale.
Anchor_points scale_anchors(const Double_list& chain, int bead_count, double scale);

// Refills candidates with the lattice points of the box around previous, x outer, z inner,
// ascending, negatives skipped, that lie strictly closer to target than the root of
// reach_squared, the squared distance from the segment's first anchor to target.
void fill_expansion_candidates(Point_list& candidates, const Point& previous, const Point& target,
                               double reach_squared);

// Whether q breaks a spacing rule against the anchors or the beads of fine_chain, or is not
// at a bond distance from its last bead. fine_chain must hold at least one bead.
bool placement_rejected(const Point& q, const Anchor_points& anchors, const Double_list& fine_chain);
