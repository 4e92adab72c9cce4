/*
 * Anneals one or many structures from a single preparation and gathers their results. run_ensemble
 * hands run numbers to a pool of threads; for each, run_one sets up its own options, record and
 * seed, anneals, and calls finish_run, which writes the files and measures the chain. The threads
 * share one Ensemble_start, whose lock covers the writing, while a second lock in run_ensemble
 * covers the summaries and the console. After the pool, an ensemble is compared if asked and its
 * table and best run are reported; a single run ends before that.
 */
#include "chromlat/driver/ensemble_run.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <utility>

#include "chromlat/driver/ensemble_files.h"
#include "chromlat/driver/final_chain.h"
#include "chromlat/driver/input_lines.h"
#include "chromlat/driver/output_check.h"
#include "chromlat/driver/structure_run.h"
#include "chromlat/engine/cost.h"
#include "chromlat/ensemble/run_paths.h"
#include "chromlat/ensemble/run_pool.h"
#include "chromlat/ensemble/structure_comparison.h"
#include "chromlat/messages/fatal.h"
#include "chromlat/output/ensemble_table.h"
#include "chromlat/output/output_file.h"

namespace {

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

// What one run hands back: its row for the table, whether its files were written, and the fits
// that a kept structure also stores. For a run alone the summary gets only its number, seed and
// time.
struct Run_outcome {
    Run_summary summary;
    bool written;
    std::vector<Stage_fit> fits;
};

// What every run starts from, read once.
struct Ensemble_start {
    // The options and the preparation are held by reference, so both must outlive the threads,
    // which share them and read them only.
    const Options& options;
    const Prepared_run& prepared;
    int runs;
    Kept_runs* kept;  // null unless the caller keeps the structures
    // Writing and scoring a structure hold pair lists the size of the target matrix for a
    // moment; one run at a time does it, so that memory grows with the chains only and not
    // with the threads, and runs writing to one device do not interleave.
    std::mutex finishing;
    // With -ensemble, each run's final chain as it was written, by run.
    std::vector<Bead_coordinates> final_chains;
};

// A run alone writes under the names given and prints to the console, where the opening
// lines already are; a run of an ensemble writes under its own names, and its transcript,
// opening lines first, goes to its log file.
struct Run_place {
    bool alone;
    Options options;
    std::ostringstream transcript;
    std::ostream& out() { return alone ? std::cout : transcript; }
};

// Writes one annealed run and measures it for the ensemble's table. It must run before the
// simulation is moved into the kept runs, because it reads the final chain from it.
Run_outcome finish_run(Ensemble_start& start, int run, Run_place& place, Simulation& simulation,
                       Run_record& record) {
    std::lock_guard<std::mutex> one_at_a_time(start.finishing);
    // The last argument is true when the fits are used later, in the ensemble's table or in a kept
    // structure.
    Structure_outcome written = write_outputs(place.options, start.prepared.inputs.plan, simulation,
                                              place.out(), &record, !place.alone || start.kept != nullptr);
    Run_outcome outcome{};
    outcome.written = written.status == 0;
    outcome.fits = std::move(written.fits);
    if (place.alone) return outcome;
    // Comes after write_outputs, whose own lines belong in the transcript. The call stands before
    // && outcome.written so that a failed structure file does not cost the run its log.
    outcome.written =
        write_text_file(log_of_run(start.options, run), place.transcript.str()) && outcome.written;
    const Final_chain final = final_chain_of(start.prepared.inputs.plan, simulation);
    // Each run touches its own slot alone, run 3 filling index 2.
    if (!start.final_chains.empty())
        start.final_chains[static_cast<std::size_t>(run - 1)] = bead_coordinates_of(final.chain);
    outcome.summary.total_cost = all_pairs_cost(final.chain, final.targets, final.beads);
    outcome.summary.spearman = written.final_fit.spearman;
    outcome.summary.pearson = written.final_fit.pearson;
    outcome.summary.measured_pairs = written.final_fit.measured.pairs;
    outcome.summary.measured_spearman = written.final_fit.measured.spearman;
    outcome.summary.filled_pairs = written.final_fit.filled.pairs;
    outcome.summary.filled_spearman = written.final_fit.filled.spearman;
    return outcome;
}

// Runs are numbered from 1. The wall time includes any wait for the finishing lock while other
// runs write.
Run_outcome run_one(Ensemble_start& start, int run) {
    const auto started = std::chrono::steady_clock::now();
    const bool alone = start.runs == 1;
    Run_place place{alone, alone ? start.options : options_for_run(start.options, run), {}};
    Run_record record = start.prepared.record;
    // Seeds count up from the first, so a run can be repeated alone: with first seed 100, run 3
    // uses 102. The record is this run's own copy, because annealing and writing receive a pointer
    // to it.
    record.seed = start.prepared.first_seed + static_cast<std::uint32_t>(run - 1);
    if (!alone) announce_run(place.options, start.prepared.inputs, place.out());
    Simulation simulation =
        anneal_structure(place.options, start.prepared.inputs, record.seed, place.out(), &record);
    Run_outcome outcome = finish_run(start, run, place, simulation, record);
    // Comes after finish_run, since the simulation is moved away here. The slot belongs to this
    // run, so no lock is taken.
    if (start.kept != nullptr)
        start.kept->structures[static_cast<std::size_t>(run - 1)] =
            Kept_structure{run,
                           place.options,
                           start.prepared.inputs.plan,
                           std::make_shared<const Simulation>(std::move(simulation)),
                           std::move(record),
                           outcome.fits};
    outcome.summary.run = run;
    outcome.summary.seed = record.seed;
    outcome.summary.wall_seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return outcome;
}

void print_ensemble_opening(std::ostream& out, const Options& options, const Run_plan& plan,
                            std::uint32_t first_seed) {
    const std::uint32_t last_seed = first_seed + static_cast<std::uint32_t>(plan.runs - 1);
    out << "Random seed: " << first_seed << std::endl;
    const int threads = std::min(plan.threads, plan.runs);  // a thread beyond the runs would idle
    out << "Ensemble of " << plan.runs << " runs on " << threads << (threads == 1 ? " thread" : " threads")
        << ", seeds " << first_seed << " to " << last_seed << ": structures in "
        << file_of_run(options.output, 1) << " to " << file_of_run(options.output, plan.runs)
        << ", transcripts in " << log_of_run(options, 1) << " to " << log_of_run(options, plan.runs)
        << std::endl;
}

void print_best_run(std::ostream& out, const std::vector<Run_summary>& runs, const std::string& table_path) {
    // best_run_index gives a position in the vector, one less than the run number because
    // summaries are stored in run order.
    const Run_summary& best = runs[best_run_index(runs)];
    out << "Best run: " << best.run << " of " << runs.size() << " (seed " << best.seed << ", Spearman "
        << best.spearman << ", total cost " << best.total_cost << "); every run in " << table_path
        << std::endl;
}

}  // namespace

Options options_for_run(const Options& options, int run) {
    Options run_options = options;
    // Tests the options as given and changes the copy; an output that is not written keeps its
    // field.
    for (const Output_option& output : output_options())
        if (writes(options, output)) run_options.*output.field = file_of_run(options.*output.field, run);
    return run_options;
}

// Paths can repeat in an ensemble: a device named with -o is listed for each run's structure, each
// log and the table, because the naming helpers leave it unchanged.
std::vector<Named_path> ensemble_file_paths(const Options& options, int runs) {
    if (runs == 1) return output_paths_of(options);
    std::vector<Named_path> paths;
    for (int run = 1; run <= runs; ++run) {
        for (const Named_path& output : output_paths_of(options_for_run(options, run)))
            paths.push_back(output);
        paths.push_back({"-o", log_of_run(options, run)});
    }
    paths.push_back({"-o", table_of(options)});
    for (const Named_path& path : ensemble_file_paths(options)) paths.push_back(path);
    return paths;
}

int run_ensemble(const Options& options, const Prepared_run& prepared, Kept_runs* kept) {
    const Run_plan& plan = prepared.inputs.plan;
    Ensemble_start start{options, prepared, plan.runs, kept, {}, {}};
    // Sized before any thread starts, so that runs can fill separate elements without a resize
    // moving them. Left empty otherwise, which finish_run takes as the sign to keep no chains.
    if (plan.files.ensemble) start.final_chains.resize(static_cast<std::size_t>(plan.runs));
    if (kept != nullptr) kept->structures.assign(static_cast<std::size_t>(plan.runs), {});
    if (plan.runs > 1) print_ensemble_opening(std::cout, options, plan, prepared.first_seed);

    std::vector<Run_summary> summaries(static_cast<std::size_t>(plan.runs));
    bool all_written = true;
    std::mutex finished;
    run_on_threads(plan.runs, plan.threads, [&](int run) {
        const Run_outcome outcome = run_one(start, run);
        // Runs may end in any order: the lock guards all_written and the console line, and
        // indexing by run keeps the summaries sorted. finish_run has released its own lock by now,
        // so a thread does not hold both.
        std::lock_guard<std::mutex> hold(finished);
        summaries[static_cast<std::size_t>(run - 1)] = outcome.summary;
        all_written = all_written && outcome.written;
        if (plan.runs > 1) print_run_line(std::cout, outcome.summary, plan.runs);
    });
    // A run alone has no table, comparison or best run to report, so kept->best_run is left as the
    // caller had it.
    if (plan.runs == 1) return all_written ? 0 : 1;

    const std::string table_path = table_of(options);
    std::optional<Structure_comparison> comparison;
    if (plan.files.ensemble) {
        comparison = compare_structures(start.final_chains, plan.threads);
        all_written =
            write_ensemble_files(options, *comparison, prepared.record, summaries, std::cout) && all_written;
    }
    std::ostringstream table;
    // Follows the comparison because the table takes it in; without an ensemble file it is unset
    // and null is passed.
    write_ensemble_table(table, summaries, comparison ? &*comparison : nullptr);
    all_written = write_text_file(table_path, table.str()) && all_written;
    print_best_run(std::cout, summaries, table_path);
    if (kept != nullptr) kept->best_run = summaries[best_run_index(summaries)].run;
    return all_written ? 0 : 1;
}
