#pragma once

#include <cstddef>

// A measured pair of bins left out of the fit, to be scored after it: bins i < j - 1 (0-based
// along the chain), its balanced contact, and the mean balanced contact of the pairs around it that
// the fit did see (its 3 x 3 window, unmasked and not left out; 0 when there is none).
struct Held_out_pair {
    std::size_t i;
    std::size_t j;
    double contact;
    double smoothed = 0.0;
};
