#pragma once

#include <cstddef>

#include "chromlat/driver/options.h"
#include "chromlat/input/memory_fit.h"

// The shape of the run the options describe, for the check of its memory (see memory_fit.h);
// band_width: the width of the fine band when the fine targets are kept as one, else 0.
Run_shape run_shape_of(const Options& options, std::size_t band_width = 0);
