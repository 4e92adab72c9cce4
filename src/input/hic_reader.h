#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "chromlat/input/contact_matrix.h"
#include "chromlat/input/genome_region.h"
#include "chromlat/input/memory_fit.h"
#include "chromlat/input/weight_choice.h"

// Juicer's .hic files of format versions 8 and 9, read from the format's published description:
// the header (chromosomes, base-pair resolutions), the footer's master index of chromosome pair
// matrices and its normalization vectors, and the zlib blocks of one chromosome's matrix. A file
// is named like a multi-resolution cooler, "file.hic" or "file.hic::/resolutions/N". Every
// offset, count and size is checked against the file before it is used; each fault ends the
// process with a message naming the file.

// Whether the file of uri begins with the magic of a .hic file ("HIC" and a NUL).
bool is_hic_input(const std::string& uri);

struct Hic_chromosome {
    std::string name;
    std::int64_t length = 0;
};

// What a .hic file holds, as a listing shows it.
struct Hic_contents {
    int version = 0;
    std::string genome;
    std::vector<Hic_chromosome> chromosomes;  // as the file lists them, its whole-genome "ALL" left out
    std::vector<std::int64_t> resolutions;    // base-pair bin sizes, as the file lists them
};

Hic_contents read_hic_contents(const std::string& uri);

// The bin size of the resolution uri names, or of the file's only one; a file of several and no
// resolution named is refused with their list.
std::int64_t hic_bin_size(const std::string& uri);

// The counts of one chromosome (or region) at that resolution, its bins (the last cut at the
// chromosome's length), and the weights of the normalization vector `weights` names (1 / the
// vector's value; NaN where the vector has none): NONE or the default reads none, so the counts
// are balanced by iterative correction. The chromosome is found as named, or with "chr" added
// or taken away (a note says which name was used).
Contact_matrix read_hic(const std::string& uri, const Genome_region& region, const Run_shape& shape = {},
                        const Weight_choice& weights = {});
