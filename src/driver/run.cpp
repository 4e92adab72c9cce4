#include "chromlat/driver/run.h"

#include <iostream>
#include <optional>
#include <vector>

#include "chromlat/driver/contact_scale.h"
#include "chromlat/driver/ensemble_run.h"
#include "chromlat/driver/option_checks.h"
#include "chromlat/driver/options.h"
#include "chromlat/driver/output_check.h"
#include "chromlat/driver/run_plan.h"
#include "chromlat/driver/run_preparation.h"
#include "chromlat/driver/target_files.h"
#include "chromlat/driver/usage.h"

// The options, every check that needs no matrix, the plan of the run, the preparation, then the
// runs: a run alone is an ensemble of one.
int run_chromlat(int argc, char** argv, Kept_runs* kept) {
    Options options = scan_options(argc, argv);
    if (options.help) {
        print_usage(std::cout);
        return 0;
    }
    if (options.version) {
        print_version(std::cout);
        return 0;
    }
    check_options(options);
    settle_contact_scale(options);
    check_ensemble_size(options);
    const Run_plan plan = plan_run(options);
    std::vector<Named_path> outputs = ensemble_file_paths(options, plan.runs);
    const std::vector<Named_path> targets = target_output_paths(options, plan);
    outputs.insert(outputs.end(), targets.begin(), targets.end());
    check_output_paths(outputs, input_paths_of(options, plan));
    const std::optional<Prepared_run> prepared = prepare_run(argc, argv, options, plan);
    if (!prepared) return 1;
    return run_ensemble(options, *prepared, kept);
}
