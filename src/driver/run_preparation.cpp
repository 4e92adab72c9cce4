/*
 * Carries out the steps that come before the first annealing, each resting on the one before: the
 * inputs are read, their record is begun, and the final bead count is checked before the opening
 * lines are printed. The seed is chosen last, once the targets are written.
 */
#include "chromlat/driver/run_preparation.h"

#include <iostream>

#include "chromlat/driver/input_lines.h"
#include "chromlat/driver/phase_clock.h"
#include "chromlat/driver/setup.h"
#include "chromlat/driver/start_record.h"
#include "chromlat/driver/structure_outputs.h"
#include "chromlat/driver/target_files.h"

std::optional<Prepared_run> prepare_run(int argc, char** argv, const Options& options, const Run_plan& plan) {
    // Started before the reading, so that the lap note_reading takes covers everything from here
    // through the PDB check.
    Phase_clock clock;
    Prepared_run prepared;
    prepared.inputs = read_inputs(options, plan);
    prepared.record = start_record(argc, argv, options, prepared.inputs);
    check_pdb_numbering(options, plan, final_bead_count(prepared.inputs));
    note_reading(prepared.record, prepared.inputs, clock);
    // A run from -contacts showed its opening lines while it read them (contact_opening).
    if (plan.contacts) {
        announce_inputs(options, prepared.inputs, std::cout);
    } else {
        announce_run(options, prepared.inputs, std::cout);
    }
    if (!write_used_targets(options, prepared.inputs)) return std::nullopt;
    prepared.first_seed = choose_seed(options);
    return prepared;
}
