#pragma once

#include <cstddef>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "chromlat/driver/options.h"
#include "chromlat/driver/output_check.h"
#include "chromlat/driver/phase_clock.h"
#include "chromlat/driver/run_plan.h"
#include "chromlat/input/contact_matrix.h"
#include "chromlat/model/distance_matrix.h"
#include "chromlat/model/held_out_pair.h"
#include "chromlat/model/measured_pairs.h"
#include "chromlat/model/target_block.h"
#include "chromlat/output/run_record.h"
#include "chromlat/targets/balancing.h"

// The target matrices of a run, read and checked. In the two-stage mode coarse is the -i2
// matrix and fine the -i one; in the single-stage mode coarse is the -i matrix and fine is
// empty. Read once, they are shared read-only by every run annealed from them.
struct Run_inputs {
    Run_plan plan;  // what the run was resolved to do; every later step reads it
    Shared_targets coarse;
    Shared_targets fine;
    // With -contacts: the bins (empty for text input) and masks of the beads of each matrix,
    // and what the contacts held.
    Chain_genome coarse_genome;
    Chain_genome fine_genome;
    std::size_t masked_bins = 0;
    long long measured_pairs = 0;  // of the final chain; with -i its pairs with a positive target
    // Which targets of each matrix rest on a measured contact (or a given distance), the others
    // filled by the completion; null where nothing was completed, every target then measured.
    Shared_measured_pairs coarse_measured;
    Shared_measured_pairs fine_measured;
    double zero_pair_fraction = 0.0;
    bool weights_missing = false;      // a cooler without a weight column, balanced by iterative correction
    Balancing balancing;               // with -contacts: how the counts were balanced
    double alpha = 0.0;                // the exponent of the conversion
    std::vector<double> alpha_scores;  // -alpha auto: the held-out score of each candidate exponent
    std::vector<std::string> input_warnings;  // "Warning: ..." lines of the contact reader
    double completion_seconds = 0.0;          // of the reading, the time the completion of targets took
    std::shared_ptr<const std::vector<Held_out_pair>> held_out;  // -holdout: the final chain's pairs left out
    std::shared_ptr<const std::vector<double>> decay;            // -contacts: P(s) of the final chain's bins
};

// Two stages from a cooler of more bins than a dense fine matrix holds in a few hundred megabytes:
// a note of the gigabytes the dense path takes, before the pixels are read. Leaves out's format as
// it was.
void announce_dense_cost(const Options& options, std::ostream& out);

// Reads the matrices the options name, as the plan says, and refuses, with a message and exit
// status 1, ones a structure cannot be built from.
Run_inputs read_inputs(const Options& options, const Run_plan& plan);

// The opening lines and the warnings about the options and the matrices.
void announce_run(const Options& options, const Run_inputs& inputs, std::ostream& out);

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
Target_files target_files(const Options& options);

// Those files, named "-targets". They are written once per reading of the inputs, also in an
// ensemble.
std::vector<Named_path> target_output_paths(const Options& options);

// With -targets: the matrices of the run (and their bead -> bin tables) in the -i format.
// Returns false, after a message naming the file, when a file could not be written.
bool write_used_targets(const Options& options, const Run_inputs& inputs);

// The record of a run begun with this command line, before the annealing: version,
// command line, the effective parameters, the inputs with their bead counts, the final chain's
// bins and masks and the pairs measured.
Run_record start_record(int argc, char** argv, const Options& options, const Run_inputs& inputs);

// Notes the phase of reading the inputs, and apart from it the completion of their targets.
void note_reading(Run_record& record, const Run_inputs& inputs, Phase_clock& clock);

// Beads of the final chain: the high-resolution chain in two stages.
std::size_t final_bead_count(const Options& options, const Run_inputs& inputs);
