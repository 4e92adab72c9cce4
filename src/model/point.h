#pragma once

// A position on or off the lattice, in lattice units: a bead, a candidate site, an anchor.
struct Point {
    double x;
    double y;
    double z;
};
