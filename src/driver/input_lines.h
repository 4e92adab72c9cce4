#pragma once

#include <cstddef>
#include <ostream>
#include <string>

#include "chromlat/driver/options.h"
#include "chromlat/driver/run_inputs.h"

// The lines that open a run: the resolution and bead counts, the warnings about the options.
void announce_opening(const Options& options, bool two_stage, int bead_count, int fine_bead_count,
                      std::ostream& out);

// The opening lines of a run from -contacts whose final chain has bins beads. The run shows them
// as soon as the contacts have passed their checks, before the long work on them (the dense
// path's note, the completion's progress), where a run from -i opens once its matrices are read.
std::string contact_opening(const Options& options, const Run_plan& plan, std::size_t bins);

// The lines about the inputs read: with -contacts the Contacts: and Exponent: lines, and the
// warnings about the matrices.
void announce_inputs(const Options& options, const Run_inputs& inputs, std::ostream& out);

// The opening lines and those about the inputs, as a run's transcript begins.
void announce_run(const Options& options, const Run_inputs& inputs, std::ostream& out);
