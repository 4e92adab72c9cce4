#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "chromlat/driver/options.h"
#include "chromlat/driver/phase_clock.h"
#include "chromlat/driver/run_plan.h"
#include "chromlat/model/simulation.h"
#include "chromlat/output/report_writer.h"
#include "chromlat/output/run_record.h"

// Refuses, with a message and exit status 1, a -pdb for a final chain of this many beads, whose
// bead numbers PDB's fixed columns cannot hold. Known from the inputs, so checked before the
// annealing.
void check_pdb_numbering(const Options& options, const Run_plan& plan, std::size_t final_beads);

// The fit of the single chain, or in two stages of the coarse chain and of the fine chain with
// its local Spearman; the measured and the filled pairs apart as far as the record tells them.
std::vector<Stage_fit> score_stages(const Run_plan& plan, const Simulation& simulation,
                                    const Run_record* record);

// Writes the -pdb, -cif, -table and -png files the plan asks for, under the options' names, then notes the
// writing phase and writes the -report. A chain whose coordinates do not fit PDB is refused for -pdb only.
// The record's genome names the beads' bins and masks. Without a record, the report holds what the simulation
// tells: version, seed, inputs and the scores. Says on the console why a file was refused. Returns false when
// one of them was not written.
bool write_structure_outputs(const Options& options, const Run_plan& plan, const Simulation& simulation,
                             const std::vector<Stage_fit>& fits, Run_record* record, Phase_clock& clock,
                             std::ostream& console);
