#pragma once

#include <cstddef>
#include <ostream>

#include "chromlat/driver/options.h"
#include "chromlat/driver/run_plan.h"
#include "chromlat/input/memory_fit.h"

// The shape of the run the plan describes, for the check of its memory (see memory_fit.h);
// band_width: the width of the fine band when the fine targets are kept as one, else 0.
Run_shape run_shape_of(const Run_plan& plan, std::size_t band_width = 0);

// Two stages from a cooler of more bins than a dense fine matrix holds in a few hundred megabytes:
// a note of the gigabytes the dense path takes, before the pixels are read. Leaves out's format as
// it was.
void announce_dense_cost(const Options& options, const Run_plan& plan, std::ostream& out);
