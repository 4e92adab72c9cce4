#include "driver/ensemble_run.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <iostream>
#include <mutex>
#include <sstream>

#include "driver/output_check.h"
#include "driver/phase_clock.h"
#include "driver/run.h"
#include "driver/setup.h"
#include "driver/structure_outputs.h"
#include "engine/cost.h"
#include "ensemble/ensemble_table.h"
#include "ensemble/run_paths.h"
#include "ensemble/run_pool.h"
#include "messages/fatal.h"
#include "output/output_file.h"
#include "scoring/fit_scores.h"

namespace {

// The chain a run writes and the targets it was annealed against.
struct Written_chain {
    const Double_list& chain;
    const Target_block& targets;
    int beads;
};

Written_chain written_chain(const Simulation& simulation, const Options& options) {
    if (is_two_stage(options))
        return {simulation.fine_chain, *simulation.fine_target_distances, simulation.fine_bead_count};
    return {simulation.chain, *simulation.target_distances, simulation.bead_count};
}

bool write_text_file(const std::string& path, const std::string& text) {
    return write_output_file(path, [&text](std::ostream& out) { out << text; });
}

// A device or a pipe (/dev/null, /dev/stdout) is no file to name per run: every run, its
// transcript and the table go to it as they are.
std::string file_of_run(const std::string& path, int run) {
    return written_directly(path) ? path : run_path(path, run);
}

std::string log_of_run(const Options& options, int run) {
    return written_directly(options.output) ? options.output : run_log_path(options.output, run);
}

std::string table_of(const Options& options) {
    return written_directly(options.output) ? options.output : ensemble_table_path(options.output);
}

struct Run_outcome {
    Run_summary summary;
    bool written;
};

// What every run of an ensemble starts from, read once.
struct Ensemble_start {
    const Options& options;
    const Run_inputs& inputs;
    Run_record record;  // command line, inputs and reading time, as a run alone records them
    std::uint32_t first_seed;
    // Writing and scoring a structure hold pair lists the size of the target matrix for a
    // moment; one run at a time does it, so that memory grows with the chains only and not
    // with the threads, and runs writing to one device do not interleave.
    std::mutex finishing;
};

Run_outcome finish_run(Ensemble_start& start, int run, const Options& run_options, Simulation& simulation,
                       std::ostringstream& transcript, Run_record& record) {
    std::lock_guard<std::mutex> one_at_a_time(start.finishing);
    Run_outcome outcome{};
    outcome.written = write_outputs(run_options, simulation, transcript, &record) == 0;
    outcome.written = write_text_file(log_of_run(start.options, run), transcript.str()) && outcome.written;
    const Written_chain result = written_chain(simulation, run_options);
    const Fit_scores fit = score_fit(result.chain, result.targets);
    outcome.summary.total_cost = all_pairs_cost(result.chain, result.targets, result.beads);
    outcome.summary.spearman = fit.spearman;
    outcome.summary.pearson = fit.pearson;
    return outcome;
}

Run_outcome run_one(Ensemble_start& start, int run) {
    const auto started = std::chrono::steady_clock::now();
    const Options run_options = options_for_run(start.options, run);
    Run_record record = start.record;
    record.seed = start.first_seed + static_cast<std::uint32_t>(run - 1);
    std::ostringstream transcript;
    announce_run(run_options, start.inputs, transcript);
    Simulation simulation = anneal_structure(run_options, start.inputs, record.seed, transcript, &record);
    Run_outcome outcome = finish_run(start, run, run_options, simulation, transcript, record);
    outcome.summary.run = run;
    outcome.summary.seed = record.seed;
    outcome.summary.wall_seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return outcome;
}

void print_ensemble_opening(std::ostream& out, const Options& options, const Ensemble_size& size,
                            std::uint32_t first_seed) {
    const std::uint32_t last_seed = first_seed + static_cast<std::uint32_t>(size.runs - 1);
    out << "Random seed: " << first_seed << std::endl;
    const int threads = std::min(size.threads, size.runs);  // a thread beyond the runs would idle
    out << "Ensemble of " << size.runs << " runs on " << threads << (threads == 1 ? " thread" : " threads")
        << ", seeds " << first_seed << " to " << last_seed << ": structures in "
        << file_of_run(options.output, 1) << " to " << file_of_run(options.output, size.runs)
        << ", transcripts in " << log_of_run(options, 1) << " to " << log_of_run(options, size.runs)
        << std::endl;
}

void print_best_run(std::ostream& out, const std::vector<Run_summary>& runs, const std::string& table_path) {
    const Run_summary& best = runs[best_run_index(runs)];
    out << "Best run: " << best.run << " of " << runs.size() << " (seed " << best.seed << ", Spearman "
        << best.spearman << ", total cost " << best.total_cost << "); every run in " << table_path
        << std::endl;
}

}  // namespace

Ensemble_size check_ensemble_size(const Options& options) {
    Ensemble_size size;
    const std::string problem = read_ensemble_size(options.runs, options.threads, available_cores(), size);
    if (!problem.empty()) fail(problem);
    return size;
}

Options options_for_run(const Options& options, int run) {
    Options run_options = options;
    for (const Output_option& output : output_options())
        if (writes(options, output)) run_options.*output.field = file_of_run(options.*output.field, run);
    return run_options;
}

std::vector<Named_path> ensemble_output_paths(const Options& options, int runs) {
    std::vector<Named_path> paths;
    for (int run = 1; run <= runs; ++run) {
        for (const Named_path& output : output_paths_of(options_for_run(options, run)))
            paths.push_back(output);
        paths.push_back({"-o", log_of_run(options, run)});
    }
    paths.push_back({"-o", table_of(options)});
    return paths;
}

int run_ensemble(int argc, char** argv, const Options& options, const Ensemble_size& size) {
    Phase_clock clock;
    const Run_inputs inputs = read_inputs(options);
    Ensemble_start start{options, inputs, start_record(argc, argv, options, inputs), 0, {}};
    check_pdb_numbering(options, final_bead_count(options, inputs));
    note_reading(start.record, inputs, clock);
    announce_run(options, inputs, std::cout);
    if (!write_used_targets(options, inputs)) return 1;
    start.first_seed = choose_seed(options);
    print_ensemble_opening(std::cout, options, size, start.first_seed);

    std::vector<Run_summary> summaries(static_cast<std::size_t>(size.runs));
    bool all_written = true;
    std::mutex finished;
    run_on_threads(size.runs, size.threads, [&](int run) {
        const Run_outcome outcome = run_one(start, run);
        std::lock_guard<std::mutex> hold(finished);
        summaries[static_cast<std::size_t>(run - 1)] = outcome.summary;
        all_written = all_written && outcome.written;
        print_run_line(std::cout, outcome.summary, size.runs);
    });

    const std::string table_path = table_of(options);
    std::ostringstream table;
    write_ensemble_table(table, summaries);
    all_written = write_text_file(table_path, table.str()) && all_written;
    print_best_run(std::cout, summaries, table_path);
    return all_written ? 0 : 1;
}
