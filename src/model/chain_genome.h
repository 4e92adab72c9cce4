#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// One genomic bin, as a cooler file names it: the bead -> bin table of a model built from a
// cooler is one of these per bead.
struct Genome_bin {
    std::string chrom;
    std::int64_t start = 0;  // base pairs, 0-based, half open
    std::int64_t end = 0;
    std::int64_t id = no_bin_id;  // the bin's row in the cooler's bins table, 0-based

    static constexpr std::int64_t no_bin_id = -1;  // an input that numbers no bins

    friend bool operator==(const Genome_bin&, const Genome_bin&) = default;
};

// Where the beads of one chain lie in the genome, as far as the input tells: every output
// that names a bead's bin or marks it masked reads it from here.
struct Chain_genome {
    std::vector<Genome_bin> bins;  // one per bead; empty when the input names no bins
    std::vector<bool> masked;      // one per bead; empty when the input has no contacts (-i)
    // Two stages, the fine chain: bead k (from 1) lies in coarse bead (k - 1) / this + 1; 0 when
    // the chain is no fine chain.
    std::size_t beads_per_coarse_bead = 0;
};

// Masked: a bin without usable contacts (a NaN weight, no contact off the diagonal).
bool is_masked(const Chain_genome& genome, std::size_t bead_index);

// The bin size in base pairs: the largest bin (a chromosome's last bin may be shorter); 0
// without bins.
std::int64_t bin_size_of(const Chain_genome& genome);

// The chromosome and the region the chain spans, "chr2:1000000-3000000"; empty without bins.
std::string chromosome_of(const Chain_genome& genome);
std::string region_of(const Chain_genome& genome);
