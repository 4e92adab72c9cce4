#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "input/contact_matrix.h"
#include "model/distance_matrix.h"
#include "targets/balancing.h"
#include "targets/conversion.h"

// How contacts become targets.
struct Target_settings {
    Balance_mode balance = Balance_mode::limited;
    double alpha = default_contact_exponent;  // contacts fall off as d^-alpha
    bool choose_alpha = false;  // alpha chosen by held-out prediction (exponent_choice.h) instead
    bool complete = true;       // every pair gets a target (see completion.h)
    bool two_stage = false;
    double expansion_scale = 1.8;      // 10 x -e: the coarse targets are scaled for the expansion's anchors
    int threads = 1;                   // the completion's searches are shared out over these
    std::ostream* progress = nullptr;  // where a long completion shows its progress line
};

// The targets of one run made from contacts, and what they were made of.
struct Contact_targets {
    DistanceMatrix targets;         // single stage: the chain's; two stages: the high-resolution chain's
    DistanceMatrix coarse_targets;  // two stages only
    std::vector<Genome_bin> bins;   // the bin of each bead of targets; empty for text input
    std::vector<Genome_bin> coarse_bins;  // two stages: the bins each coarse bead spans
    std::size_t masked_bins = 0;
    double zero_pair_fraction = 0.0;  // pairs of different bins without a contact (masked bins have none)
    bool weights_missing = false;     // a cooler without a weight column: its counts are corrected
    double alpha = default_contact_exponent;  // the exponent the conversion used
    std::vector<double> alpha_scores;         // with choose_alpha: each candidate's held-out score
    double completion_seconds = 0.0;          // wall time of the completion, for the run report
};

// Balances, converts and completes the contacts read from path (named in messages); ends the
// process with a message when they cannot give a structure: fewer than 2 bins (11 in two stages),
// or no contact between two different unmasked bins.
Contact_targets make_contact_targets(Contact_matrix contacts, const std::string& path,
                                     const Target_settings& settings);
