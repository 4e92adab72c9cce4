#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "chromlat/driver/options.h"
#include "chromlat/input/weight_choice.h"
#include "chromlat/output/run_record.h"

// How the targets' exponent d = s x c^(-1/alpha) is set in a run from contacts.
enum class Exponent_rule { given, by_stages, by_sparsity, chosen };

// The files a structure writes besides -o and -targets, as asked (their names are the options').
struct Planned_files {
    bool pdb = false;
    bool cif = false;
    bool table = false;
    bool png = false;
    bool report = false;
    bool held_out_table = false;  // beside the -report, with -holdout
    bool ensemble = false;        // -ensemble: the structures of the runs together
    bool targets = false;         // -targets: the run's target matrices, once for all its runs
};

// The files the options ask for.
Planned_files planned_files(const Options& options);

// Whether a structure is scored for its files: each of them shows fit scores.
bool shows_fit_scores(const Planned_files& files);

// What a run will do, resolved once from the options after the input's bin size is known
// (settle_contact_scale): every later step reads this instead of asking the options again, and
// the report prints it. A newcomer follows a run from here.
struct Run_plan {
    bool two_stage = false;
    bool contacts = false;       // targets from -contacts, not -i distances
    bool completes = false;      // every pair given a target
    double holdout_share = 0.0;  // share of the measured pairs hidden from the fit (-holdout); 0: none
    bool refines = false;        // two stages: the refinement finishes the fine chain, not the fine-tuning
    bool refines_in_segments = false;  // the refinement moves segments of the chain at once, on the threads
    bool finishes = false;             // the final chain gets the continuous finish
    bool embeds = false;               // the coarse chain starts from the embedding of its targets...
    int embed_min_beads = 0;           // ...when it has this many beads (-embed auto) or any (-embed 1)
    // Two stages from a cooler may keep the fine targets as a band of this width (the pairs the
    // refinement's window and the local fit read), whether the file has weights or not.
    bool band_allowed = false;
    std::size_t band_width = 0;
    Exponent_rule exponent = Exponent_rule::given;
    double fixed_alpha = 0.0;  // unless chosen: the exponent (by_sparsity's comes from the contacts)
    std::string balance;       // with contacts: -balance and -weight as given
    std::string weight;
    Weight_choice weights;  // the file's weights the contacts are balanced by, as -weight chose them
    int threads = 1;        // resolved: -threads 0 has become the core count
    int runs = 1;
    Planned_files files;
};

Run_plan plan_run(const Options& options);

// The rule as the report names it ("number of stages", "held-out prediction", ...).
const char* exponent_rule_name(Exponent_rule rule);

// The plan as the report states it, with what the reading decided: the fine targets kept as a
// band or dense. What differs between the runs of an ensemble and a run alone (the runs, the
// files) is left out: each run's report is the one a run alone writes.
Plan_record plan_record(const Run_plan& plan, std::size_t fine_band_width);
