#pragma once

#include <vector>

// A position on or off the lattice, in lattice units: a bead, a candidate site, an anchor.
struct Point {
    double x;
    double y;
    double z;
};

// Candidate sites in the order they were generated: random draws index into this order.
using Point_list = std::vector<Point>;
