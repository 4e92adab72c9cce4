#include "output/structure_identity.h"

#include <algorithm>
#include <cstdint>
#include <numeric>

std::vector<long> bead_numbers(std::size_t beads) {
    std::vector<long> numbers(beads);
    std::iota(numbers.begin(), numbers.end(), 1L);
    return numbers;
}

std::vector<long> bin_numbers(const std::vector<Genome_bin>& bins) {
    std::int64_t size = 0;
    for (const Genome_bin& bin : bins) size = std::max(size, bin.end - bin.start);
    std::vector<long> numbers;
    for (const Genome_bin& bin : bins) numbers.push_back(static_cast<long>(bin.start / size + 1));
    return numbers;
}
