#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "chromlat/model/chain_genome.h"
#include "chromlat/model/held_out_pair.h"
#include "chromlat/model/measured_pairs.h"
#include "chromlat/scoring/contact_decay_fit.h"
#include "chromlat/scoring/held_out_scores.h"

// What a run did, as the run report states it. The driver fills it in as the run goes;
// nothing here changes what the run prints.
struct Input_record {
    std::string path;
    int beads = 0;  // rows of the matrix read from it
};

// Names of the annealed chains: the one chain of a single-stage run, or the two of two stages.
inline constexpr const char single_stage_name[] = "single";
inline constexpr const char coarse_stage_name[] = "coarse";
inline constexpr const char fine_stage_name[] = "fine";

// One annealed chain: the single chain, or in two stages the coarse then the high-resolution chain.
struct Stage_record {
    std::string name;  // single_stage_name, coarse_stage_name or fine_stage_name
    int beads = 0;
    int temperature_levels = 0;
    long long steps = 0;  // Monte Carlo steps made
    long long accepted_moves = 0;
    double last_step_cost = 0.0;  // the one-bead cost the stage's last step left
};

// One effective setting of the run, as the report names it.
struct Parameter_record {
    std::string name;
    std::variant<double, long long, bool, std::string> value;
};

// Wall-clock seconds of one phase, named as the report names it (reading, completion,
// cooling, expansion, fine_tuning, writing).
struct Phase_time {
    std::string phase;
    double seconds = 0.0;
};

// How contact counts were balanced: the mode ("raw", "full", "limited"), where the weights came
// from ("file", "iterative correction"; "" for raw counts) and the name of the file's weights used.
struct Balance_record {
    std::string mode;
    std::string weights;
    std::string weight_name;
};

// The plan of the run (driver/run_plan.h) as the report states it; "" where a setting does not apply.
struct Plan_record {
    int stages = 1;
    std::string targets;            // "distances" or "contacts"
    std::string fine_targets;       // "none" (one stage), "dense" or "band"
    long long band_width = 0;       // of a band
    std::string fine_chain_finish;  // two stages: "refinement" or "fine-tuning"
    bool continuous_finish = false;
    bool embedded_start = false;  // asked for; a chain too short for -embed auto or whose targets are not
                                  // complete starts random
    bool completion = false;
    double holdout = 0.0;  // share of the measured pairs hidden; 0: none
    std::string exponent;  // with contacts: how alpha is set
    std::string balance;   // with contacts: -balance and -weight
    std::string weight;
    int threads = 1;
};

struct Run_record {
    std::string version;
    std::vector<std::string> command_line;  // argv, program name first
    std::uint32_t seed = 0;
    std::vector<Input_record> inputs;  // in the order they were read
    std::vector<Stage_record> stages;  // in the order they ran
    std::vector<Phase_time> phases;    // in the order they ran
    // The bin size of the final chain's beads in base pairs (the -res value, or a cooler's own)
    // and the stages the run went through, 1 or 2.
    long long bin_size = 0;
    int stage_count = 1;
    std::vector<Parameter_record> parameters = {};  // every setting that shaped the structure
    Chain_genome genome = {};                       // of the final chain's beads
    // Pairs of different beads the input measured: with contacts, unmasked bins with a
    // contact; with distances, pairs with a positive target.
    long long measured_pairs = 0;
    // Which targets of the coarse (or single) and of the fine chain rest on a measured contact, the
    // others filled by the completion; null where every target is measured. Shared by the runs.
    Shared_measured_pairs coarse_measured = {};
    Shared_measured_pairs fine_measured = {};
    // The cost kernels this processor ran, by name; empty where the record does not tell them.
    std::string exact_kernel = {};
    std::string estimate_kernel = {};
    // With contact input, the exponent of the conversion d = s x c^(-1/alpha), and with -alpha
    // auto the held-out score of each candidate exponent it was chosen from (else empty).
    std::optional<double> contact_alpha = {};
    std::vector<std::pair<double, double>> alpha_scores = {};  // candidate, score
    std::string alpha_chosen_by = {};  // what chose contact_alpha; empty when -alpha gave it
    std::optional<Balance_record> contact_balance = {};
    // -holdout: the share asked for and the pairs left out of the fit (shared by the runs of an
    // ensemble), and once the final chain is scored, how well it predicts them.
    double holdout_share = 0.0;
    std::shared_ptr<const std::vector<Held_out_pair>> held_out_pairs = {};
    std::optional<Held_out_scores> held_out_scores = {};
    // With contacts: the data's P(s) per separation of the final chain's bins, and once the final
    // chain is scored, the decay of data and model by genomic-distance bins.
    std::shared_ptr<const std::vector<double>> data_decay = {};
    std::optional<Contact_decay> contact_decay = {};
    std::optional<Plan_record> plan = {};  // what the run was resolved to do
};
