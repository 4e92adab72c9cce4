#pragma once

#include <string>
#include <vector>

#include "chromlat/driver/options.h"
#include "chromlat/driver/output_check.h"
#include "chromlat/driver/run_inputs.h"
#include "chromlat/driver/run_plan.h"

// The files -targets writes: FILE (the high-resolution matrix in two stages), in two stages
// FILE.coarse.txt, and beside each matrix its bead -> bin table (FILE.beads.tsv,
// FILE.coarse.txt.beads.tsv) when the input names its bins. A device or a pipe gets its one
// matrix and no companion. Empty where a file is not written; all empty without -targets.
struct Target_files {
    std::string matrix;
    std::string bins;
    std::string coarse_matrix;
    std::string coarse_bins;
};
Target_files target_files(const Options& options, const Run_plan& plan);

// Those files, named "-targets". They are written once per reading of the inputs, also in an
// ensemble.
std::vector<Named_path> target_output_paths(const Options& options, const Run_plan& plan);

// With -targets: the matrices of the run (and their bead -> bin tables) in the -i format.
// Returns false, after a message naming the file, when a file could not be written.
bool write_used_targets(const Options& options, const Run_inputs& inputs);
