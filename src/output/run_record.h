#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// What a run did, as the run report states it. The driver fills it in as the run goes;
// nothing here changes what the run prints.
struct Input_record {
    std::string path;
    int beads = 0;  // rows of the matrix read from it
};

// One annealed chain: the coarse chain, then in two stages the high-resolution chain.
struct Stage_record {
    std::string name;  // "coarse" or "fine"
    int beads = 0;
    int temperature_levels = 0;
    long long steps = 0;  // Monte Carlo steps made
    long long accepted_moves = 0;
    double final_cost = 0.0;  // the cost the stage's last step left
};

// Wall-clock seconds of one phase, named as the report names it (reading, completion,
// cooling, expansion, fine_tuning, writing).
struct Phase_time {
    std::string phase;
    double seconds = 0.0;
};

struct Run_record {
    std::string version;
    std::vector<std::string> command_line;  // argv, program name first
    std::uint32_t seed = 0;
    std::vector<Input_record> inputs;  // in the order they were read
    std::vector<Stage_record> stages;  // in the order they ran
    std::vector<Phase_time> phases;    // in the order they ran
    // With contact input, the residue number of each bead of the final chain in the structure
    // files: its bin's number along the chromosome, from 1. Empty otherwise: bead numbers.
    std::vector<long> residue_numbers;
    // The bin size of the final chain's beads in base pairs (the -res value, or a cooler's own)
    // and the stages the run went through, 1 or 2.
    long long bin_size = 0;
    int stage_count = 1;
    // The cost kernels this processor ran, by name; empty where the record does not tell them.
    std::string exact_kernel = {};
    std::string estimate_kernel = {};
    // With contact input, the exponent of the conversion d = s x c^(-1/alpha), and with -alpha
    // auto the held-out score of each candidate exponent it was chosen from (else empty).
    std::optional<double> contact_alpha = {};
    std::vector<std::pair<double, double>> alpha_scores = {};  // candidate, score
};
