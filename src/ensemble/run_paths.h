#pragma once

#include <string>

// The file of run k of an ensemble: the run number goes between the stem and the last
// extension of the file name, so out.txt gives out.1.txt, out gives out.1 and
// dir.v2/out.tar.gz gives dir.v2/out.tar.1.gz. A name that starts with its only dot
// (.out) has no extension.
std::string run_path(const std::string& path, int run);

// The same name with the part after the stem replaced: ("out.txt", "ensemble.tsv") gives
// out.ensemble.tsv.
std::string path_with_suffix(const std::string& path, const std::string& suffix);

// The ensemble's table of runs, next to the coordinate files: out.txt gives out.ensemble.tsv.
std::string ensemble_table_path(const std::string& output);

// The transcript of run k: out.txt gives out.k.log.
std::string run_log_path(const std::string& output, int run);

// The table of the pairs -holdout left out, beside the report: out.json gives out.held_out.tsv.
std::string held_out_table_path(const std::string& report);
