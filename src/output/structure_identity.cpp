/*
 * Numbers beads from 1 upwards; zero beads give an empty list.
 */
#include "chromlat/output/structure_identity.h"

#include <numeric>

std::vector<long> bead_numbers(std::size_t beads) {
    std::vector<long> numbers(beads);
    std::iota(numbers.begin(), numbers.end(), 1L);
    return numbers;
}
