#include "chromlat/driver/structure_run.h"

#include <new>
#include <utility>
#include <vector>

#include "chromlat/driver/final_chain.h"
#include "chromlat/driver/phase_clock.h"
#include "chromlat/driver/setup.h"
#include "chromlat/driver/structure_outputs.h"
#include "chromlat/engine/continuous_finish.h"
#include "chromlat/engine/cooling.h"
#include "chromlat/engine/fine_tuning.h"
#include "chromlat/engine/masked_placement.h"
#include "chromlat/engine/refinement.h"
#include "chromlat/ensemble/ensemble_size.h"
#include "chromlat/expansion/expand_list.h"
#include "chromlat/output/fine_chain_writer.h"
#include "chromlat/output/held_out_table.h"
#include "chromlat/scoring/contact_decay_fit.h"
#include "chromlat/scoring/held_out_scores.h"

namespace {

// A run alone has the -threads; the runs of an ensemble already share them.
int threads_of_one_run(const Run_plan& plan) { return plan.runs > 1 ? 1 : plan.threads; }

// The fine-tuning, or the refinement (-refine 1 or segments), of the expanded chain.
Stage_record finish_fine_chain(const Options& options, const Run_plan& plan, Simulation& simulation,
                               std::ostream& out) {
    if (plan.refines) {
        Refinement_settings settings = refinement_settings(options);
        if (plan.refines_in_segments) settings.segment_threads = threads_of_one_run(plan);
        const Refinement_outcome refined = fine_tune_by_refinement(simulation, settings, out);
        // The refinement's own measure: the windowed cost of the whole chain it leaves.
        return Stage_record{fine_stage_name, simulation.fine_bead_count, refined.levels,
                            refined.moves,   refined.accepted,           refined.end_cost};
    }
    const Fine_tuning_outcome tuning = fine_tune(simulation, options.fine_temperature, out);
    return Stage_record{fine_stage_name, simulation.fine_bead_count, 1, tuning.steps,
                        tuning.accepted, simulation.last_cost()};
}

// The beads of bins without data of the final chain, placed between their flanks once the stages
// have moved it, and again after the finish has moved the beads with data (it leaves those without
// targets where they are). Only the final chain's: the -i rerun of a run's -targets then anneals
// and expands every bead with data as the run did. Their bonds stay clear of the move limit, which
// the finish keeps with a margin.
constexpr double placed_bond_room = 0.5;  // lattice units

void place_beads_without_data(Simulation& simulation, Double_list& chain, const Chain_genome& genome) {
    if (place_masked_beads(chain, genome.masked, simulation.move_bond_limit - placed_bond_room) > 0 &&
        simulation.exclusion_radius() > 0.0)
        simulation.exclude_volume(simulation.exclusion_radius());
}

// The continuous finish of the final chain, with the bond limit and excluded volume of the moves.
void finish_final_chain(const Run_plan& plan, Simulation& simulation, std::ostream& out) {
    Finish_settings settings;
    settings.threads = threads_of_one_run(plan);
    settings.max_bond = simulation.move_bond_limit;
    settings.exclusion_radius = simulation.exclusion_radius();
    Double_list& chain = final_of(plan, simulation.chain, simulation.fine_chain);
    const Finish_outcome finished = finish_chain(chain, final_chain_of(plan, simulation).targets, settings);
    out << "Continuous finish: " << finished.rounds << " rounds, weighted stress " << finished.start_stress
        << " to " << finished.end_stress << std::endl;
}

}  // namespace

Simulation anneal_structure(const Options& options, const Run_inputs& inputs, std::uint32_t seed,
                            std::ostream& out, Run_record* record) {
    const Run_plan& plan = inputs.plan;
    Simulation simulation = build_simulation(options, inputs.coarse, inputs.fine);
    seed_run(simulation, seed, out);
    Phase_clock clock;
    const Coarse_start start{plan.embeds, threads_of_one_run(plan), plan.embed_min_beads};
    const Cooling_outcome cooling = anneal_coarse_chain(simulation, options.cost, start, out);
    note_phase(record, "cooling", clock);
    if (record != nullptr) {
        const char* name = plan.two_stage ? coarse_stage_name : single_stage_name;
        record->stages.push_back(Stage_record{name, simulation.bead_count, cooling.levels, cooling.moves,
                                              cooling.accepted, simulation.last_cost()});
    }
    if (plan.two_stage) {
        if (plan.contacts) {
            expand_coarse_chain(
                simulation, coarse_bead_size(options),
                options.verbose == 1 ? Expansion_lines::per_segment : Expansion_lines::summary, out);
        } else {
            expand_coarse_chain(simulation, options.resolution, out);
        }
        note_phase(record, "expansion", clock);
        const Stage_record fine = finish_fine_chain(options, plan, simulation, out);
        note_phase(record, "fine_tuning", clock);
        if (record != nullptr) record->stages.push_back(fine);
    }
    Double_list& final_chain = final_of(plan, simulation.chain, simulation.fine_chain);
    const Chain_genome& final_genome = final_of(plan, inputs.coarse_genome, inputs.fine_genome);
    place_beads_without_data(simulation, final_chain, final_genome);
    if (plan.finishes) {
        finish_final_chain(plan, simulation, out);
        note_phase(record, "finish", clock);
        place_beads_without_data(simulation, final_chain, final_genome);
    }
    return simulation;
}

namespace {

int write_coordinates(const Options& options, const Run_plan& plan, Simulation& simulation,
                      std::ostream& out) {
    const Coordinate_style style = final_coordinate_style(plan);
    if (plan.two_stage) return write_high_resolution(simulation, options.output, out, style) ? 0 : 1;
    const bool written = write_coarse_chain(simulation, options.output.c_str(), out, style);
    out << options.resolution * 1000.0 << " kb structure has been generated" << std::endl;
    return written ? 0 : 1;
}

}  // namespace

Structure_outcome write_outputs(const Options& options, const Run_plan& plan, Simulation& simulation,
                                std::ostream& out, Run_record* record, bool score_final) {
    Phase_clock clock;
    Structure_outcome outcome;
    outcome.status = write_coordinates(options, plan, simulation, out);
    const double coordinates_seconds = clock.lap();
    try {
        std::vector<Stage_fit> fits;
        if (shows_fit_scores(plan.files)) {
            fits = score_stages(plan, simulation, record);
            note_phase(record, "scoring", clock);
            clock.carry(coordinates_seconds);  // the -o file counts as writing
            outcome.final_fit = fits.back().scores;
        } else if (score_final) {
            fits = score_stages(plan, simulation, record);
            outcome.final_fit = fits.back().scores;
        }
        if (record != nullptr && record->held_out_pairs) {
            const Final_chain final = final_chain_of(plan, simulation);
            record->held_out_scores = score_held_out(final.chain, *record->held_out_pairs);
            out << held_out_line(*record->held_out_scores, record->holdout_share) << std::endl;
        }
        if (record != nullptr && record->data_decay && record->contact_alpha &&
            (plan.files.report || plan.files.png || score_final)) {
            const Final_chain final = final_chain_of(plan, simulation);
            record->contact_decay =
                contact_decay_of(final.chain, record->genome, *record->data_decay, *record->contact_alpha);
        }
        if (!write_structure_outputs(options, plan, simulation, fits, record, clock, out)) outcome.status = 1;
        outcome.fits = std::move(fits);
    } catch (const std::bad_alloc&) {
        // The structure is already written; only the files that show its scores are lost.
        out << "The memory of this machine ran out while scoring the structure; the -o file is written, "
               "the other files are not"
            << std::endl;
        outcome.status = 1;
    }
    return outcome;
}
