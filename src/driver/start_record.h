#pragma once

#include "chromlat/driver/options.h"
#include "chromlat/driver/phase_clock.h"
#include "chromlat/driver/run_inputs.h"
#include "chromlat/output/run_record.h"

// The record of a run begun with this command line, before the annealing: version,
// command line, the effective parameters, the inputs with their bead counts, the final chain's
// bins and masks and the pairs measured.
Run_record start_record(int argc, char** argv, const Options& options, const Run_inputs& inputs);

// Notes the phase of reading the inputs, and apart from it the completion of their targets.
void note_reading(Run_record& record, const Run_inputs& inputs, Phase_clock& clock);
