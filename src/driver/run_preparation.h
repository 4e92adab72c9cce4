#pragma once

#include <cstdint>
#include <optional>

#include "chromlat/driver/options.h"
#include "chromlat/driver/run_inputs.h"
#include "chromlat/output/run_record.h"

// What every run of a command line starts from, made once: the inputs read and checked, the
// record begun with the reading time, the opening lines on standard output, the -targets files
// written and the first seed chosen.
struct Prepared_run {
    Run_inputs inputs;
    Run_record record;  // command line, inputs and reading time; the seed is each run's own
    std::uint32_t first_seed = 0;
};

// Refuses, with a message and exit status 1, inputs a structure cannot be built from and a
// -pdb the final chain's numbering does not fit; nothing when a -targets file could not be
// written (its message is given).
std::optional<Prepared_run> prepare_run(int argc, char** argv, const Options& options, const Run_plan& plan);
