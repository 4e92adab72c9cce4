#pragma once

#include <cstddef>
#include <memory>
#include <vector>

// Which targets of a chain rest on a contact of the map the fit saw (measured) and which the
// completion gave to a pair of bins with data but no contact (filled). Pairs i < j of beads; a
// band holds the pairs at most `width` apart, and a pair beyond it is never measured. One bit a
// pair, so that a chain's record costs a sixty-fourth of its target matrix.
struct Measured_pairs {
    std::size_t beads = 0;
    std::size_t width = 0;  // 0: every pair i < j
    std::vector<bool> measured;
};

// No pair measured yet: every pair of beads, or those at most width apart (width above 0).
Measured_pairs no_measured_pairs(std::size_t beads, std::size_t width = 0);

// Whether pair (i, j), i != j, is held and measured.
bool is_measured(const Measured_pairs& pairs, std::size_t i, std::size_t j);

// Marks pair (i, j), i != j, measured or not; a pair beyond a band is left as it is.
void set_measured(Measured_pairs& pairs, std::size_t i, std::size_t j, bool measured);

using Shared_measured_pairs = std::shared_ptr<const Measured_pairs>;
