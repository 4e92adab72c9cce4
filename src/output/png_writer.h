#pragma once

#include <ostream>

#include "chromlat/model/chain_genome.h"
#include "chromlat/model/double_list.h"
#include "chromlat/model/target_block.h"
#include "chromlat/scoring/contact_decay_fit.h"

// The picture is picture_width x picture_height pixels.
inline constexpr int picture_width = 1400;
inline constexpr int picture_height = 700;
// With the contact decay, a third panel widens it to this.
inline constexpr int picture_width_with_decay = 2100;

// Largest side, in cells, of the distance map: longer chains are averaged over blocks.
inline constexpr int distance_map_cells = 400;

// A PNG picture of the chain: on the left, the chain on its first two principal axes,
// coloured from the first bead to the last, with a colour bar; on the right, the target
// distances above the diagonal and the model's below, on one colour scale with its bar; the
// Spearman correlation in the title. With bins the positions along the chain are in Mb on the
// chromosome, otherwise bead numbers; masked beads are drawn hollow and grey, and their rows and
// columns of the map marked beside it. With a decay, a third panel on the right: P(s) of the data
// and of the model on log-log axes. Returns false when the stream refused the bytes.
bool write_png(std::ostream& out, const Double_list& chain, const Target_block& targets, double spearman,
               const Chain_genome& genome = {}, const Contact_decay* decay = nullptr);
