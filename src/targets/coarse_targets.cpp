/*
 * Reduces a fine contact matrix to blocks of consecutive bins and brings the coarse targets to the
 * scale of the fine ones. Blocks are numbered by integer division of the bin index, and the last
 * may be shorter. The scaling compares both levels at anchors, one fine bead per coarse bead, and
 * applies a single factor to the whole coarse matrix.
 */
#include "chromlat/targets/coarse_targets.h"

#include <algorithm>
#include <cmath>

// Rounds up so that a short last block counts: with blocks of 10, 25 bins give 34 / 10 = 3.
std::size_t block_count(std::size_t size) { return (size + coarse_block - 1) / coarse_block; }

namespace {

std::size_t anchor_bead(std::size_t coarse_bead, std::size_t coarse_size, std::size_t fine_size) {
    // The last anchor is the chain's end, so the anchors span the whole chain: 25 fine beads in
    // blocks of 10 give 0, 10 and 24.
    return coarse_bead + 1 == coarse_size ? fine_size - 1 : coarse_bead * coarse_block;
}

}  // namespace

Contact_matrix block_contacts(const Contact_matrix& balanced, const Bin_mask& masked,
                              Bin_mask& coarse_masked) {
    const std::size_t n = block_count(balanced.size);
    Contact_matrix sums = make_contact_matrix(n);
    std::vector<double> unmasked(n, 0.0);
    for (std::size_t i = 0; i < balanced.size; ++i) {
        if (masked[i]) continue;
        unmasked[i / coarse_block] += 1.0;
        // Runs over the full square, so a pair inside one block is added in both orders, in line
        // with the product of unmasked counts used as divisor.
        for (std::size_t j = 0; j < balanced.size; ++j)
            if (!masked[j]) sums.at(i / coarse_block, j / coarse_block) += balanced.at(i, j);
    }
    coarse_masked.assign(n, false);
    for (std::size_t a = 0; a < n; ++a) {
        coarse_masked[a] = unmasked[a] == 0.0;
        for (std::size_t b = 0; b < n; ++b)
            sums.at(a, b) =
                unmasked[a] > 0.0 && unmasked[b] > 0.0 ? sums.at(a, b) / (unmasked[a] * unmasked[b]) : 0.0;
    }
    sums.bins = block_bins(balanced.bins);
    return sums;
}

std::vector<double> block_sums(const Contact_matrix& counts) {
    const std::size_t n = block_count(counts.size);
    std::vector<double> sums(n * n, 0.0);
    for (std::size_t i = 0; i < counts.size; ++i)
        for (std::size_t j = 0; j < counts.size; ++j)
            sums[(i / coarse_block) * n + j / coarse_block] += counts.at(i, j);
    return sums;
}

std::vector<Genome_bin> block_bins(const std::vector<Genome_bin>& bins) {
    std::vector<Genome_bin> blocks;
    for (std::size_t first = 0; first < bins.size(); first += coarse_block) {
        // Clipped to the bins there are, so a short last block ends at the end of its own last
        // bin.
        const std::size_t last = std::min(bins.size(), first + coarse_block) - 1;
        blocks.push_back(Genome_bin{bins[first].chrom, bins[first].start, bins[last].end, bins[first].id});
    }
    return blocks;
}

std::vector<std::size_t> anchor_beads(std::size_t coarse_size, std::size_t fine_size) {
    std::vector<std::size_t> anchors;
    for (std::size_t a = 0; a < coarse_size; ++a) anchors.push_back(anchor_bead(a, coarse_size, fine_size));
    return anchors;
}

void scale_by_anchor_ratios(DistanceMatrix& coarse, std::vector<double> ratios) {
    // Without a usable ratio the coarse targets keep their own scale.
    if (ratios.empty()) return;
    // For an even number this is the upper of the two middle ratios: of four, the third smallest.
    const auto middle = ratios.begin() + static_cast<std::ptrdiff_t>(ratios.size() / 2);
    std::nth_element(ratios.begin(), middle, ratios.end());
    const double factor = *middle;
    for (auto& row : coarse)
        for (double& value : row) value *= factor;
}

void scale_to_anchors(DistanceMatrix& coarse, const DistanceMatrix& fine, double expansion_scale) {
    if (!(expansion_scale > 0.0)) return;
    const std::vector<std::size_t> anchors = anchor_beads(coarse.size(), fine.size());
    std::vector<double> ratios;
    for (std::size_t a = 0; a < anchors.size(); ++a) {
        for (std::size_t b = a + 1; b < anchors.size(); ++b) {
            const double target = fine[anchors[a]][anchors[b]];
            if (coarse[a][b] > 0.0 && target > 0.0)
                ratios.push_back(target / (expansion_scale * coarse[a][b]));
        }
    }
    scale_by_anchor_ratios(coarse, std::move(ratios));
}
