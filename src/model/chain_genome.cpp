#include "model/chain_genome.h"

#include <algorithm>

bool is_masked(const Chain_genome& genome, std::size_t bead_index) {
    return bead_index < genome.masked.size() && genome.masked[bead_index];
}

std::int64_t bin_size_of(const Chain_genome& genome) {
    std::int64_t size = 0;
    for (const Genome_bin& bin : genome.bins) size = std::max(size, bin.end - bin.start);
    return size;
}

std::string chromosome_of(const Chain_genome& genome) {
    return genome.bins.empty() ? "" : genome.bins.front().chrom;
}

std::string region_of(const Chain_genome& genome) {
    if (genome.bins.empty()) return "";
    return genome.bins.front().chrom + ":" + std::to_string(genome.bins.front().start) + "-" +
           std::to_string(genome.bins.back().end);
}
