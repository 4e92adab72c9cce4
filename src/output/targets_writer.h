#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "chromlat/model/chain_genome.h"
#include "chromlat/model/target_block.h"

// The target matrix in the -i format: one row per line, numbers separated by one blank, each
// the shortest text that reads back as the same double, so a rerun with -i uses the same targets.
void write_target_matrix(std::ostream& out, const Target_block& targets);

// The bead -> bin table: a header line "bead\tchrom\tstart\tend\tbin_id\tmasked", with
// "\tcoarse_bead" for the fine chain of two stages, then one line per bead, beads numbered from 1
// in chain order as in the structure files; masked is yes or no, bin_id "." when the input
// numbers no bins.
void write_bead_bins(std::ostream& out, const Chain_genome& genome);

// Files next to a -targets FILE: the coarse matrix of two stages and the bead tables.
std::string coarse_targets_path(const std::string& targets_path);  // FILE.coarse.txt
std::string bead_bins_path(const std::string& matrix_path);        // FILE.beads.tsv
