#pragma once

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "chromlat/input/contact_matrix.h"
#include "chromlat/messages/progress_line.h"
#include "chromlat/model/distance_matrix.h"
#include "chromlat/model/held_out_pair.h"
#include "chromlat/model/measured_pairs.h"
#include "chromlat/model/target_block.h"
#include "chromlat/targets/balancing.h"
#include "chromlat/targets/completion.h"
#include "chromlat/targets/conversion.h"

// How contacts become targets.
struct Target_settings {
    Balance_mode balance = Balance_mode::limited;
    double alpha = default_contact_exponent;  // contacts fall off as d^-alpha
    bool choose_alpha = false;       // alpha chosen by held-out prediction (exponent_choice.h) instead
    bool alpha_by_sparsity = false;  // alpha from the share of pairs without contacts (conversion.h)
    bool complete = true;            // every pair gets a target (see completion.h)
    bool two_stage = false;
    double expansion_scale = 1.8;      // 10 x -e: the coarse targets are scaled for the expansion's anchors
    int threads = 1;                   // the completion's searches are shared out over these
    std::ostream* progress = nullptr;  // where a long completion shows its progress line
    // Shown on progress once the contacts have passed their checks, before the long work on them:
    // the run's opening lines, so that no refusal follows them and every progress line does.
    std::string opening;
    double holdout_share = 0.0;  // -holdout: the share of measured pairs left out of the fit; 0: none
};

// The targets of one run made from contacts, and what they were made of.
struct Contact_targets {
    DistanceMatrix targets;         // single stage: the chain's; two stages: the high-resolution chain's
    DistanceMatrix coarse_targets;  // two stages only
    Target_block::Band fine_band;   // a banded run (see banded_targets.h): the fine targets; targets empty
    std::vector<Genome_bin> bins;   // the bin of each bead of targets; empty for text input
    std::vector<Genome_bin> coarse_bins;  // two stages: the bins each coarse bead spans
    std::size_t masked_bins = 0;
    std::vector<bool> masked;         // per bead of targets: a bin without usable contacts
    std::vector<bool> coarse_masked;  // two stages: per coarse bead, every bin of it masked
    double zero_pair_fraction = 0.0;  // pairs of different bins without a contact (masked bins have none)
    std::size_t measured_pairs = 0;   // pairs of different unmasked bins with a contact
    // Which pairs of targets (and of coarse_targets) rest on a contact the fit sees; the others
    // with a target were filled by the completion. Held-out pairs are not measured.
    Measured_pairs measured;
    Measured_pairs coarse_measured;
    bool weights_missing = false;             // a cooler without a weight column: its counts are corrected
    Balancing balancing;                      // what the counts were balanced by
    double alpha = default_contact_exponent;  // the exponent the conversion used
    std::vector<double> alpha_scores;         // with choose_alpha: each candidate's held-out score
    double completion_seconds = 0.0;          // wall time of the completion, for the run report
    std::vector<Held_out_pair> held_out;      // -holdout: the pairs of targets' bins left out, in row order
    std::vector<double> decay;  // P(s) of the map of targets' bins (contact_decay.h), none left out
};

// Balances, converts and completes the contacts read from path (named in messages); ends the
// process with a message when they cannot give a structure: fewer than 2 bins (11 in two stages),
// or no contact between two different unmasked bins.
Contact_targets make_contact_targets(Contact_matrix contacts, const std::string& path,
                                     const Target_settings& settings);

// The contacts converted with alpha and, when the settings ask for it, completed keeping the
// reliable pairs; the completion's time is added to completion_seconds.
DistanceMatrix completed_targets(const Contact_matrix& contacts, const Bin_mask& masked,
                                 const Kept_pairs& reliable, double alpha, const Target_settings& settings,
                                 double& completion_seconds);

// The progress of a completion, shown on settings.progress when there is one.
struct Completion_progress {
    Completion_progress(const Target_settings& settings, const std::string& phase);
    Completion_work work;
    std::optional<Progress_line> line;
};

// Writes settings.opening on settings.progress, when there are both.
void show_opening(const Target_settings& settings);

// Ends the process with a message when so few bins cannot give a structure: fewer than 2, or in
// two stages 11.
void check_bin_count(std::size_t bins, const std::string& path, const Target_settings& settings);

// The share of the pairs of different bins, masked ones included, without a contact between two
// unmasked bins (measured of them have one); ends the process with a message when none has.
double fraction_without_contacts(double bins, double measured, const std::string& path);

// The pairs of different unmasked bins whose count (after balancing) is above 0.
Measured_pairs measured_pairs_of(const Contact_matrix& contacts, const Bin_mask& masked);

// Ends the process: balancing left a count infinite or NaN.
[[noreturn]] void fail_balanced_overflow(const std::string& path);

// -alpha auto on the contacts: the chosen exponent and the candidates' scores into result, its
// time into the completion's; on up to `threads` threads.
void choose_alpha(Contact_targets& result, const Contact_matrix& contacts, const Bin_mask& masked,
                  const Kept_pairs& reliable, int threads);
