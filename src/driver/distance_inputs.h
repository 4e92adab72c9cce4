#pragma once

#include "chromlat/driver/options.h"
#include "chromlat/driver/run_inputs.h"
#include "chromlat/driver/run_plan.h"

// The -i matrix of a single-stage run, or the -i2 and -i matrices of two stages, read, checked and,
// with -complete 1, completed.
Run_inputs read_distance_inputs(const Options& options, const Run_plan& plan);
