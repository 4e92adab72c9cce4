#pragma once

#include "chromlat/driver/options.h"
#include "chromlat/driver/run_inputs.h"
#include "chromlat/driver/run_plan.h"

// The -contacts file read into targets: of two stages' fine chain as a band when the plan allows
// one and the file's weights serve it, else dense; checked before the long work where the bins
// alone decide.
Run_inputs read_contact_inputs(const Options& options, const Run_plan& plan);
