#pragma once

#include <vector>

#include "chromlat/model/double_list.h"

// Beads of bins without data carry no target (targets/masked_targets.h), so the annealing leaves
// them wherever their bonds let them drift. After a stage each run of them is placed between the
// beads with data that flank it: bead t of k on the segment between the flanks, at the fraction
// t / (k + 1); a run at an end of the chain continues the chain beyond its last bead with data,
// along its last bond, at the median bond of the beads with data. Each bead goes to the lattice
// site nearest its point that keeps the chain's rules: a bond of 2 to max_bond to the bead before
// it, every other bead at least 2 away and never exactly 2 sqrt(2), and the run's last bead within
// max_bond of the flank after it. A run that cannot be placed so stays where the stage left it.
// Returns the beads placed.
int place_masked_beads(Double_list& chain, const std::vector<bool>& masked, double max_bond);
