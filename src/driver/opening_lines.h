#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "chromlat/model/target_block.h"

// The lines that announce a run once its matrices are read.
void print_single_stage_opening(std::ostream& out, double resolution, int bead_count);
void print_two_stage_opening(std::ostream& out, double resolution, int bead_count, int fine_bead_count);
// coarse_size names the genomic size of a coarse bead, "500 kb" with -i.
void print_two_stage_opening(std::ostream& out, double resolution, const std::string& coarse_size,
                             int bead_count, int fine_bead_count);

// One line for each argument that looked like an option but was none.
void print_unknown_option_warnings(std::ostream& out, const std::vector<std::string>& unknown);

// One line for a matrix whose zero or negative off-diagonal targets the costs leave out;
// nothing when there are none.
void print_unrestrained_warning(std::ostream& out, const std::string& path, long left_out);

// One line when the coarse chain's free beads could carry a cooling level on their own, so
// that their moves do not count towards its success; nothing otherwise.
void print_free_bead_warning(std::ostream& out, const Target_block& coarse, int bead_count, int cost_mode);

// A warning line, when it is not empty.
void print_warning_line(std::ostream& out, const std::string& warning);
