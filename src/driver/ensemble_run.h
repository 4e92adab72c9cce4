#pragma once

#include <string>
#include <vector>

#include "chromlat/driver/kept_runs.h"
#include "chromlat/driver/options.h"
#include "chromlat/driver/output_check.h"
#include "chromlat/driver/run_preparation.h"

// The options of run k of an ensemble: every output file named by run_path (out.txt gives
// out.k.txt), everything else as given.
Options options_for_run(const Options& options, int run);

// Every file this many runs write, with the option it comes from. A run alone writes the
// files named; an ensemble writes each run's output files and transcript, then the table of
// runs.
std::vector<Named_path> ensemble_file_paths(const Options& options, int runs);

// K structures from one preparation, on P threads (the plan's runs and threads), run k seeded with the first
// seed + k - 1. One run (K = 1) is the run alone: its lines go to the console and its files under the names
// given. In an ensemble each run writes what a run alone with that seed writes, under its own names: the
// console gets the opening lines once and one line per finished run; each run's transcript goes to its log
// file, and the table of runs next to them; each run's report records the whole command line. With kept, each
// structure is kept there once its files are written. Returns the exit status.
int run_ensemble(const Options& options, const Prepared_run& prepared, Kept_runs* kept = nullptr);
