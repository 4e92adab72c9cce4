#pragma once

#include <ostream>

#include "chromlat/driver/options.h"
#include "chromlat/driver/run_inputs.h"

// The lines that open a run once its inputs are read: the resolution and bead counts, the
// warnings about the options, with -contacts the Contacts: and Exponent: lines, and the warnings
// about the matrices.
void announce_run(const Options& options, const Run_inputs& inputs, std::ostream& out);
