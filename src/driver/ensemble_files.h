#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "chromlat/driver/options.h"
#include "chromlat/driver/output_check.h"
#include "chromlat/ensemble/structure_comparison.h"
#include "chromlat/output/ensemble_table.h"
#include "chromlat/output/run_record.h"

// -ensemble takes at most this many runs: every pair of them is superposed and clustered.
inline constexpr int most_ensemble_runs = 1000;

// Whether -ensemble names a file, and whether that file is PDB (a name ending in .pdb) rather
// than mmCIF.
bool writes_ensemble(const Options& options);
bool ensemble_is_pdb(const Options& options);

// The -ensemble file and its RMSD table beside it (e.cif gives e.rmsd.tsv), for the check of
// every output path.
std::vector<Named_path> ensemble_file_paths(const Options& options);

// Why -ensemble cannot be written with this many runs, or an empty text.
std::string ensemble_runs_problem(const Options& options, int runs);

// The runs' final chains compared, the superposed models written to the -ensemble file and the
// RMSD table beside it; one line on the console says what was found. Returns false, with the
// file's message on the console, when a file was not written.
bool write_ensemble_files(const Options& options, const Structure_comparison& comparison,
                          const Run_record& record, const std::vector<Run_summary>& runs,
                          std::ostream& console);
