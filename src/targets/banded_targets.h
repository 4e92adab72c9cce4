#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "chromlat/input/contact_matrix.h"
#include "chromlat/targets/balancing.h"
#include "chromlat/targets/contact_targets.h"

// Two stages from a cooler without the dense fine matrix: the pixels, read once in the file's
// order, leave the fine chain's targets as a band of the pairs at most `width` bins apart (what a
// windowed refinement reads), each bin's nearest measured partners for the completion's graph, and
// the block sums the coarse contacts are made of. Memory grows as M x width + N x N for M bins and
// N = M / 10 coarse beads. The targets are those the dense path gives on the same pairs: the same
// balancing, conversion, graph and shortest paths, and the coarse targets scaled by the fine
// path lengths between the expansion's anchors.
struct Band_contacts {
    struct Partner {
        double count = 0.0;
        std::uint32_t bin = 0;
    };

    std::size_t size = 0;
    std::size_t width = 0;
    bool weighted = false;   // balanced by the cooler's weights or the correction's; otherwise raw counts
    bool corrected = false;  // the weights are the iterative correction's: the file has none
    std::vector<Genome_bin> bins;
    std::vector<double> weights;
    Balancing balancing;
    Bin_mask masked;               // by NaN weight; raw counts: bins without an off-diagonal contact
    std::vector<bool> touched;     // an off-diagonal contact above 0
    std::vector<double> raw_band;  // raw count (i, i + k), for the reliable pairs
    std::vector<double> band;      // balanced count (i, i + k) at [i * width + k - 1]
    std::vector<double> diagonal;  // balanced count (i, i), added to its block once the mask is known
    std::vector<std::array<Partner, completion_neighbours>> partners;  // the largest counts first
    std::vector<std::uint8_t> partner_counts;
    std::vector<double> raw_block_sums;  // of the raw counts of every bin, as block_sums gives them
    Contact_matrix block_sums;           // of the balanced counts of unmasked bins, both halves
    double nonzero_pairs = 0.0;          // pairs of different bins with a count above 0
    std::vector<double> decay_sums;      // balanced counts per separation (contact_decay.h)
    bool overflow = false;               // a balanced count that is not finite
};

// Ready for the pixels of a selection whose bins (and weights) were read: balanced by its weights
// (limited ones by default) unless settings.balance asks for raw counts. A file without weights
// is balanced by the iterative correction of its pixels first (banded_balancing.h), except for
// raw counts.
Band_contacts start_band_contacts(Contact_matrix bins, std::size_t width, const Target_settings& settings);

// One pixel, bin1 <= bin2, the raw count.
void add_pixel(Band_contacts& contacts, std::size_t bin1, std::size_t bin2, double count);

// The targets: the fine band in fine_band, the coarse matrix, bins, masks and shares as
// make_contact_targets gives them. Ends the process with its messages.
Contact_targets finish_band_targets(Band_contacts contacts, const std::string& path,
                                    const Target_settings& settings);
