#pragma once

#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "chromlat/output/run_record.h"
#include "chromlat/scoring/fit_scores.h"

// The fit of one stage's final chain; the local Spearman is given for the fine chain.
struct Stage_fit {
    std::string stage;  // single_stage_name, or coarse_stage_name and fine_stage_name
    Fit_scores scores;
    std::optional<double> local_spearman;  // pairs at most local_pair_separation beads apart
    // With local_spearman: the local Spearman of the measured and of the filled pairs apart.
    double local_measured_spearman = std::numeric_limits<double>::quiet_NaN();
    double local_filled_spearman = std::numeric_limits<double>::quiet_NaN();
};

// The run report: one JSON object, keys in a fixed order, two-space indents, a final line
// end. A score that is undefined is null, and so is a genomic field the input does not tell.
void write_report(std::ostream& out, const Run_record& record, const std::vector<Stage_fit>& fits);
