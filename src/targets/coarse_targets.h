#pragma once

#include <cstddef>
#include <vector>

#include "chromlat/input/contact_matrix.h"
#include "chromlat/model/distance_matrix.h"
#include "chromlat/model/lattice.h"
#include "chromlat/targets/balancing.h"

// Bins per coarse bead in the two-stage mode.
inline constexpr std::size_t coarse_block = fine_beads_per_segment;

// The coarse beads of a chain of size bins: ceil(size / 10).
std::size_t block_count(std::size_t size);

// The counts of each pair of blocks added up, row-major, block_count x block_count: how many
// contacts a coarse target rests on.
std::vector<double> block_sums(const Contact_matrix& counts);

// The coarse contacts: block I holds bins 10 I .. 10 I + 9 (the last block may be shorter),
// so a chain of M bins gives ceil(M / 10) coarse beads. Each coarse count is the mean over the
// unmasked bin pairs of the two blocks; a block of masked bins only is masked.
Contact_matrix block_contacts(const Contact_matrix& balanced, const Bin_mask& masked,
                              Bin_mask& coarse_masked);

// The bins of each block joined into one: the first bin's start to the last bin's end, and
// the first bin's id.
std::vector<Genome_bin> block_bins(const std::vector<Genome_bin>& bins);

// Scales the coarse targets so that the anchors of the expansion, expansion_scale x the coarse
// coordinates, lie as far apart as the fine targets of the beads they become (coarse bead I
// becomes fine bead 10 I, the last one the last fine bead): the median over all coarse pairs of
// fine target / (expansion_scale x coarse target) is made 1.
void scale_to_anchors(DistanceMatrix& coarse, const DistanceMatrix& fine, double expansion_scale);

// The fine beads the coarse beads become in the expansion: 10 I, the last coarse bead the last
// fine bead.
std::vector<std::size_t> anchor_beads(std::size_t coarse_size, std::size_t fine_size);

// Multiplies the coarse targets by the median of the ratios fine target / (expansion_scale x
// coarse target) of anchor pairs; nothing without a ratio.
void scale_by_anchor_ratios(DistanceMatrix& coarse, std::vector<double> ratios);
