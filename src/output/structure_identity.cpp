#include "output/structure_identity.h"

#include <algorithm>
#include <cstdint>
#include <numeric>

std::vector<long> bead_numbers(std::size_t beads) {
    std::vector<long> numbers(beads);
    std::iota(numbers.begin(), numbers.end(), 1L);
    return numbers;
}

// Widths are taken in unsigned arithmetic and a bin size of at least 1, so that no table of
// bins, however wrong, can overflow or divide by zero here.
std::vector<long> bin_numbers(const std::vector<Genome_bin>& bins) {
    std::uint64_t size = 1;
    for (const Genome_bin& bin : bins) {
        if (bin.end > bin.start)
            size =
                std::max(size, static_cast<std::uint64_t>(bin.end) - static_cast<std::uint64_t>(bin.start));
    }
    const auto divisor = static_cast<std::int64_t>(std::min<std::uint64_t>(size, INT64_MAX));
    std::vector<long> numbers;
    for (const Genome_bin& bin : bins) {
        const std::int64_t before = bin.start / divisor;
        numbers.push_back(static_cast<long>(before < INT64_MAX ? before + 1 : before));
    }
    return numbers;
}
