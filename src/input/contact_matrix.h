#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "chromlat/model/chain_genome.h"

// The contacts between the bins of one chromosome or region, symmetric, row-major.
struct Contact_matrix {
    std::size_t size = 0;
    std::vector<double> counts;    // size x size
    std::vector<double> weights;   // balancing weights of a cooler; empty when it has none; NaN = masked
    std::string weight_name;       // the file's weights they are (a cooler's bins column); "" for none
    std::vector<Genome_bin> bins;  // empty when the input does not name its bins
    bool from_cooler = false;      // a cooler's weights, or none when it has no weight column
    std::uint64_t row_pixels =
        0;  // a cooler's pixels whose bin1 is a bin of the selection (those read among them)
    std::vector<std::string> warnings;  // "Warning: ..." lines about the input, for the transcript

    double& at(std::size_t i, std::size_t j) { return counts[i * size + j]; }
    double at(std::size_t i, std::size_t j) const { return counts[i * size + j]; }
};

// Allocates a size x size matrix of zero counts.
Contact_matrix make_contact_matrix(std::size_t size);
