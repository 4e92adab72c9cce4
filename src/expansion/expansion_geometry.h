#pragma once

#include <cstdint>
#include <unordered_map>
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

// The points a new bead keeps its spacing from (the anchors and the beads placed so far), by the
// cube of lattice units each lies in, so that a test reads the few points near it whatever their
// number. The answer is that of a scan of every point.
class Spacing_index {
public:
    void add(const Point& point);
    // Whether q is too close to a point added, by the spacing rule of placed beads.
    bool any_too_close(const Point& q) const;

private:
    static constexpr double cell_edge = 4.0;  // lattice units
    // Farther along an axis than this no point is too close (the rule's largest distance is 2 sqrt 2).
    static constexpr double reach = 3.0;  // lattice units
    std::unordered_map<std::uint64_t, std::vector<Point>> cells_;
    std::vector<Point> strays_;  // points whose cube cannot be named: every test reads them
};

// Whether q breaks a spacing rule against the points of spacing, or is not at a bond distance
// from the last bead of fine_chain, which must hold at least one bead.
bool placement_rejected(const Point& q, const Spacing_index& spacing, const Double_list& fine_chain);
