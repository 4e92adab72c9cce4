#pragma once

#include "model/double_list.h"
#include "model/node.h"

// Fills out with the sites to which bead (1-based) of list may move in one step: the 26
// points around it, x outermost and z innermost, each offset running -1, 0, +1, kept when
// inside 0 <= c < 5 * chain_length and no farther than limit from the bead's chain
// neighbours. out keeps its capacity, so a reused list costs no allocation.
void fill_around_pos(const Double_list& list, int bead, int chain_length, double limit, CandidateList& out);
