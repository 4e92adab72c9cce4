#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "chromlat/driver/options.h"
#include "chromlat/driver/output_check.h"
#include "chromlat/driver/run_plan.h"
#include "chromlat/model/simulation.h"
#include "chromlat/output/report_writer.h"
#include "chromlat/output/run_record.h"

// What a run made in the caller's own process keeps of each structure once its files are
// written, for a caller that reads structures rather than files (the Python module).
struct Kept_structure {
    int run = 0;      // from 1
    Options options;  // the run's own: its file names
    Run_plan plan;    // the stages it ran, the files it wrote
    std::shared_ptr<const Simulation> simulation;
    Run_record record;            // all the report states
    std::vector<Stage_fit> fits;  // of each stage's chain
};

// One structure per run of an ensemble, in run order.
struct Kept_runs {
    std::vector<Kept_structure> structures;
    int best_run = 1;  // the run the ensemble names best (a run alone is its own)
};

// The JSON report of the structure, as -report writes it.
std::string report_text(const Kept_structure& kept);

// Writes the files named (-pdb, -cif, -table, -png, -report and their paths) of a kept structure
// as its run would have, after the check of their paths a run makes; a refused path ends the
// call as a run is ended. Says on the console why a file was not written; false then.
bool write_kept_files(const Kept_structure& kept, const std::vector<Named_path>& files,
                      std::ostream& console);
