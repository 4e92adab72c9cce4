#pragma once

#include <cstddef>

#include "chromlat/model/node.h"
#include "chromlat/model/simulation.h"

// The decision of a one-bead step taken from the estimated cost change wherever the estimate's
// error bound settles it, or else the tight pass's bound; open otherwise, and whenever a
// precondition of the estimate fails.
// A rise the estimate proves needs the uniform number, drawn here exactly where the exact rule
// draws it; an open decision that has drawn it passes it on, so the exact rule does not draw
// again.
struct Estimated_step {
    enum class Outcome { keep, undo, open };
    Outcome outcome;
    bool drew;  // u holds the step's uniform number
    double u;
};

Estimated_step decide_by_estimate(Simulation& simulation, const Double_list& list,
                                  const Target_block& targets, std::size_t index, std::size_t total,
                                  const Point& site);
