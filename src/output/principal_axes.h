#pragma once

#include <vector>

#include "chromlat/model/double_list.h"

// The chain seen along its third principal axis: each bead's coordinates on the first two
// principal axes of the bead positions (largest variance first), centred on their mean.
struct Projection {
    std::vector<double> us;  // first axis
    std::vector<double> vs;  // second axis
};

Projection project_on_principal_axes(const Double_list& chain);
