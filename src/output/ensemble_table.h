#pragma once

#include <cstdint>
#include <limits>
#include <ostream>
#include <vector>

#include "chromlat/ensemble/structure_comparison.h"

// What one finished run of an ensemble reports.
struct Run_summary {
    int run;              // 1 .. K
    std::uint32_t seed;   // first seed + run - 1
    double total_cost;    // all-pairs cost of the structure written
    double spearman;      // of model against target distances; NaN when undefined
    double pearson;       // likewise
    double wall_seconds;  // of this run alone
    // The Spearman correlation over the measured and over the filled pairs apart, with their counts.
    long long measured_pairs = 0;
    double measured_spearman = std::numeric_limits<double>::quiet_NaN();
    long long filled_pairs = 0;
    double filled_spearman = std::numeric_limits<double>::quiet_NaN();
};

// The run whose structure fits its targets best: the highest Spearman correlation, then the
// lowest total cost, then the lowest run number. A NaN correlation ranks below every number.
// Returns an index into runs; runs must not be empty.
std::size_t best_run_index(const std::vector<Run_summary>& runs);

// The table of runs, tab-separated with a header line, in run order; best is 1 on the best
// run's row and 0 on the others. With the runs compared (-ensemble), three columns more:
// rmsd_to_medoid, cluster and medoid (1 on the medoid's row). Last, measured_pairs,
// measured_spearman, filled_pairs and filled_spearman: the pairs whose targets rest on contacts
// and those the completion filled, scored apart.
void write_ensemble_table(std::ostream& out, const std::vector<Run_summary>& runs,
                          const Structure_comparison* comparison = nullptr);

// The console's line for a finished run: "Run 3 of 8: seed 44, total cost 12.5, 1.84 s".
void print_run_line(std::ostream& out, const Run_summary& run, int run_count);
