/*
 * Answers questions about where a chain lies in the genome from its table of bins and its mask,
 * either of which may be empty.
 */
#include "chromlat/model/chain_genome.h"

#include <algorithm>
#include <cstdint>

// A bead beyond the mask, as each one is when the mask is empty, counts as unmasked.
bool is_masked(const Chain_genome& genome, std::size_t bead_index) {
    return bead_index < genome.masked.size() && genome.masked[bead_index];
}

// Widths are taken in unsigned arithmetic, so that no table of bins, however wrong, overflows.
std::int64_t bin_size_of(const Chain_genome& genome) {
    std::uint64_t size = 0;
    for (const Genome_bin& bin : genome.bins) {
        if (bin.end > bin.start)
            size =
                std::max(size, static_cast<std::uint64_t>(bin.end) - static_cast<std::uint64_t>(bin.start));
    }
    // A width above INT64_MAX is possible when start is negative, and is capped before the signed
    // conversion.
    return static_cast<std::int64_t>(std::min<std::uint64_t>(size, INT64_MAX));
}

std::string chromosome_of(const Chain_genome& genome) {
    return genome.bins.empty() ? "" : genome.bins.front().chrom;
}

// Takes the start of the first bin and the end of the last, so the bins must be in genomic order.
std::string region_of(const Chain_genome& genome) {
    if (genome.bins.empty()) return "";
    return genome.bins.front().chrom + ":" + std::to_string(genome.bins.front().start) + "-" +
           std::to_string(genome.bins.back().end);
}
