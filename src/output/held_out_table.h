#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "chromlat/model/held_out_pair.h"
#include "chromlat/scoring/held_out_scores.h"

// The pairs left out of the fit, tab-separated with a header line, one row per pair in row order:
// bin1 and bin2 (0-based along the chain: bin k is bead k + 1), balanced_contact, model_distance
// (lattice units), genomic_distance (bin2 - bin1, in bins) and smoothed_map (the 3 x 3 mean of the
// map the fit saw). Numbers in the shortest form that reads back as the same double.
void write_held_out_table(std::ostream& out, const std::vector<Held_out_pair>& pairs,
                          const Held_out_scores& scores);

// The console's line: the scores and whether the model beats both the genomic distance and the
// smoothed map.
std::string held_out_line(const Held_out_scores& scores, double share);
