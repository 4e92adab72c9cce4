#pragma once

#include <cstdint>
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
};

// The run whose structure fits its targets best: the highest Spearman correlation, then the
// lowest total cost, then the lowest run number. A NaN correlation ranks below every number.
// Returns an index into runs; runs must not be empty.
std::size_t best_run_index(const std::vector<Run_summary>& runs);

// The table of runs, tab-separated with a header line, in run order; best is 1 on the best
// run's row and 0 on the others. With the runs compared (-ensemble), three columns more:
// rmsd_to_medoid, cluster and medoid (1 on the medoid's row).
void write_ensemble_table(std::ostream& out, const std::vector<Run_summary>& runs,
                          const Structure_comparison* comparison = nullptr);

// The console's line for a finished run: "Run 3 of 8: seed 44, total cost 12.5, 1.84 s".
void print_run_line(std::ostream& out, const Run_summary& run, int run_count);
