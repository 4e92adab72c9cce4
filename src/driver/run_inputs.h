#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "chromlat/driver/options.h"
#include "chromlat/driver/run_plan.h"
#include "chromlat/model/chain_genome.h"
#include "chromlat/model/held_out_pair.h"
#include "chromlat/model/measured_pairs.h"
#include "chromlat/model/target_block.h"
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

// Reads the matrices the options name, as the plan says (distances in distance_inputs.cpp,
// contacts in contact_inputs.cpp), and refuses, with a message and exit status 1, ones a
// structure cannot be built from.
Run_inputs read_inputs(const Options& options, const Run_plan& plan);

// The files the coarse and the fine matrix came from (-contacts, -i2 or -i), for the messages.
const std::string& coarse_source(const Options& options, const Run_plan& plan);
const std::string& fine_source(const Options& options, const Run_plan& plan);

// Beads of the final chain: the high-resolution chain in two stages.
std::size_t final_bead_count(const Run_inputs& inputs);
