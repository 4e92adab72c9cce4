#pragma once

#include <vector>

#include "chromlat/model/point.h"

// One bead of a chain; also one candidate lattice site, where only the coordinates count.
struct node {
    double x = 0.0;  // lattice units
    double y = 0.0;  // lattice units
    double z = 0.0;  // lattice units
    node* next = nullptr;
    node* prev = nullptr;
};

// Candidate sites in the order they were generated: random draws index into this order.
using CandidateList = std::vector<node>;

// The squared Euclidean length of a coordinate difference, squares summed x, y, z: the one
// order every distance of the system uses.
inline double squared_distance(double dx, double dy, double dz) { return dx * dx + dy * dy + dz * dz; }
inline double squared_distance(const Point& a, const Point& b) {
    return squared_distance(a.x - b.x, a.y - b.y, a.z - b.z);
}
