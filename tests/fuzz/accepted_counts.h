#pragma once

#include <cmath>
#include <cstddef>
#include <cstdlib>

#include "chromlat/input/contact_matrix.h"

// What every contact reader promises of a matrix it accepts: square, symmetric, and holding only
// finite counts of zero or more; anything else is a fault worth a crash report.
inline void abort_unless_accepted_counts(const Contact_matrix& matrix) {
    if (matrix.counts.size() != matrix.size * matrix.size) std::abort();
    for (std::size_t i = 0; i < matrix.size; ++i)
        for (std::size_t j = 0; j < matrix.size; ++j)
            if (!(matrix.at(i, j) >= 0.0) || !std::isfinite(matrix.at(i, j)) ||
                matrix.at(i, j) != matrix.at(j, i))
                std::abort();
}
