#pragma once

#include <cstdint>
#include <string>

// The part of the genome a -chrom value names, read as cooler and samtools read regions: a whole
// chromosome NAME, NAME:START-END in base pairs, which selects every bin that overlaps
// [START, END), or NAME:START, which runs to the chromosome's end. Positions may carry thousands
// commas and a k, M or G suffix (200k, 1.5M, 800kb).
struct Genome_region {
    std::string chrom;  // empty: the file's only chromosome
    bool ranged = false;
    std::int64_t start = 0;
    std::int64_t end = 0;   // INT64_MAX when open_end
    bool open_end = false;  // NAME:START: to the chromosome's end
};

// Reads a -chrom value; ends the process with a message when the range cannot be read.
Genome_region parse_region(const std::string& text);

// The end in base pairs of a ranged region on a chromosome of this length.
std::int64_t region_end(const Genome_region& region, std::int64_t chrom_length);

// The region as the messages write it, "NAME:START-END" (END the chromosome's length when open).
std::string region_text(const Genome_region& region, std::int64_t chrom_length);
