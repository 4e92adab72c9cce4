/*
 * Scores a finished simulation and writes the files that show the scores. check_pdb_numbering
 * comes before the annealing, score_stages after it, and write_structure_outputs then takes those
 * fits and hands write_output_file a function that fills each stream. Failures gather in one flag,
 * so a refused or failed file does not hold back the next. The record may be null throughout: its
 * parts are then left out or replaced by what the simulation holds.
 */
#include "chromlat/driver/structure_outputs.h"

#include <ostream>
#include <vector>

#include "chromlat/driver/ensemble_files.h"
#include "chromlat/driver/final_chain.h"
#include "chromlat/driver/output_check.h"
#include "chromlat/driver/version.h"
#include "chromlat/engine/cost_change_estimate.h"
#include "chromlat/engine/cost_kernels.h"
#include "chromlat/ensemble/run_paths.h"
#include "chromlat/messages/fatal.h"
#include "chromlat/output/bead_table_writer.h"
#include "chromlat/output/cif_writer.h"
#include "chromlat/output/held_out_table.h"
#include "chromlat/output/output_file.h"
#include "chromlat/output/pdb_writer.h"
#include "chromlat/output/png_writer.h"
#include "chromlat/output/report_writer.h"
#include "chromlat/scoring/fit_scores.h"

namespace {

// Shared by the numbering check before the annealing and the coordinate check after it, so both
// point the user to -cif in the same words.
std::string pdb_refusal(const std::string& problem) {
    return "cannot be written as PDB: " + problem + "; write the structure with -cif instead";
}

}  // namespace

std::vector<Stage_fit> score_stages(const Run_plan& plan, const Simulation& simulation,
                                    const Run_record* record) {
    const bool two_stage = plan.two_stage;
    // Null both without a record and with a record that holds no measured pairs. The record keeps
    // ownership; the pointer only serves the scoring calls here.
    const Measured_pairs* coarse_measured =
        record != nullptr && record->coarse_measured ? record->coarse_measured.get() : nullptr;
    // The result has at least one entry and the final chain's is the last: write_outputs and the
    // picture rely on this when they take fits.back(). A single stage has no local scores, so that
    // part stays empty.
    std::vector<Stage_fit> fits{
        {two_stage ? coarse_stage_name : single_stage_name,
         score_fit(simulation.chain, simulation.targets_of(coarse_stage), coarse_measured),
         {}}};
    if (two_stage) {
        const Double_list& fine = simulation.fine_chain;
        const Target_block& targets = simulation.targets_of(fine_stage);
        const Measured_pairs* measured =
            record != nullptr && record->fine_measured ? record->fine_measured.get() : nullptr;
        // A second scoring, limited to pairs close along the chain. It reads targets up to
        // local_pair_separation, which is why plan_run never plans a band narrower than that.
        const Fit_scores local = score_local_fit(fine, targets, local_pair_separation, measured);
        fits.push_back({fine_stage_name, score_fit(fine, targets, measured), local.spearman,
                        local.measured.spearman, local.filled.spearman});
    }
    return fits;
}

namespace {

bool write_pdb_file(const std::string& path, const Double_list& chain, const Bead_annotations& beads,
                    std::ostream& console) {
    // Whether the coordinates fit the columns is known only once the chain is final, so this
    // cannot join the early numbering check. A problem returns before the file is opened and costs
    // the run only this file.
    const std::string problem = pdb_column_problem(chain, beads);
    if (!problem.empty()) {
        console << file_message(path, pdb_refusal(problem)) << std::endl;
        return false;
    }
    return write_output_file(path, [&](std::ostream& out) { write_pdb(out, chain, beads); });
}

// The final chain's beads as its files name them: numbered from 1, with their fit errors and,
// from the record, their bins and masks. The fit errors only for the files that show them.
Bead_annotations annotations_of(const Planned_files& files, const Final_chain& final,
                                const Run_record* record) {
    const std::size_t beads = final.chain.size();
    Bead_annotations annotations{bead_numbers(beads), {}, {}, chromlat_version};
    if (files.pdb || files.cif || files.table)
        annotations.fit_errors = per_bead_fit_error(final.chain, final.targets);
    // Bins and masks are matched to beads by position, so a list of another length would label the
    // wrong beads and is left out: 499 masks for 500 beads give none. Each list is tested on its
    // own, so one can be kept without the other.
    if (record != nullptr && record->genome.bins.size() == beads)
        annotations.genome.bins = record->genome.bins;
    if (record != nullptr && record->genome.masked.size() == beads)
        annotations.genome.masked = record->genome.masked;
    return annotations;
}

// The record of a run made without one (a run of an ensemble): what the simulation tells.
Run_record record_of(const Options& options, const Run_plan& plan, const Simulation& simulation) {
    Run_record record;
    record.version = chromlat_version;
    record.exact_kernel = selected_cost_kernels().name;
    record.estimate_kernel = selected_cost_change_kernels().name;
    record.seed = simulation.seed;
    // options.input names the fine matrix in two stages and the only matrix in a single stage, so
    // the bead count beside it switches with the plan. The coarse input goes first, as in
    // start_record.
    if (plan.two_stage) record.inputs.push_back({options.low_input, simulation.bead_count});
    record.inputs.push_back(
        {options.input, plan.two_stage ? simulation.fine_bead_count : simulation.bead_count});
    return record;
}

}  // namespace

void check_pdb_numbering(const Options& options, const Run_plan& plan, std::size_t final_beads) {
    // Uses the same bead_numbers as annotations_of, so the numbers tested here are the ones the
    // files will carry.
    const std::string problem = pdb_numbering_problem(bead_numbers(final_beads));
    if (problem.empty()) return;
    if (plan.files.pdb) fail_with_file(options.pdb_output, pdb_refusal(problem));
    // Reached only when -pdb is not asked for, since that refusal ends the run. The ensemble's
    // format follows its file name, so the advice is another name and not another option.
    if (plan.files.ensemble && ensemble_is_pdb(options))
        fail_with_file(options.ensemble_file,
                       "cannot be written as PDB: " + problem + "; name the -ensemble file .cif");
}

bool write_structure_outputs(const Options& options, const Run_plan& plan, const Simulation& simulation,
                             const std::vector<Stage_fit>& fits, Run_record* record, Phase_clock& clock,
                             std::ostream& console) {
    const Planned_files& files = plan.files;
    // With none of these files asked for, fits may be empty, and nothing to write counts as
    // success. Beyond this line fits must hold the result of score_stages, because the picture
    // takes its last entry.
    if (!shows_fit_scores(files)) return true;
    const Final_chain final = final_chain_of(plan, simulation);
    bool written = true;
    const Bead_annotations beads = annotations_of(files, final, record);
    // The compound assignment evaluates its right side even when written is already false, so
    // later files are still tried; a short-circuiting && would skip them after the first failure.
    if (files.pdb) written &= write_pdb_file(options.pdb_output, final.chain, beads, console);
    if (files.cif || files.table) {
        // These give each number in full: the numbers of the -o file, not the digits it leaves out.
        const Double_list carried = written_chain(final.chain, final_coordinate_style(plan));
        if (files.cif) {
            written &= write_output_file(options.cif_output,
                                         [&](std::ostream& out) { write_cif(out, carried, beads); });
        }
        if (files.table) {
            written &= write_output_file(options.table_output,
                                         [&](std::ostream& out) { write_bead_table(out, carried, beads); });
        }
    }
    if (files.png) {
        written &= write_output_file(options.png_output, [&](std::ostream& out) {
            // Points into the record and is null when no decay was computed. write_outputs
            // computes it before this call, and only for a record with both the data's decay and
            // an exponent.
            const Contact_decay* decay =
                record != nullptr && record->contact_decay ? &*record->contact_decay : nullptr;
            if (!write_png(out, final.chain, final.targets, fits.back().scores.spearman, beads.genome,
                           decay)) {
                // The function returns nothing to write_output_file, so the state of the stream is
                // the way to pass on that the picture failed.
                out.setstate(std::ios::failbit);
            }
        });
    }
    // Must come before the report, which gets the record as it stands: the writing phase would
    // otherwise be missing from it. The time for the report and the held-out table is therefore
    // not in that phase.
    note_phase(record, "writing", clock);
    if (files.report) {
        // With a record this is a copy taken after the writing phase was noted; without one it is
        // built from the simulation and has no phases.
        const Run_record reported = record != nullptr ? *record : record_of(options, plan, simulation);
        written &= write_output_file(options.report_output,
                                     [&](std::ostream& out) { write_report(out, reported, fits); });
    }
    // The pairs are dereferenced without a test of their own because write_outputs sets the scores
    // only when the record has the pairs. The table takes its name from the -report path.
    if (files.held_out_table && record != nullptr && record->held_out_scores) {
        written &= write_output_file(held_out_table_path(options.report_output), [&](std::ostream& out) {
            write_held_out_table(out, *record->held_out_pairs, *record->held_out_scores);
        });
    }
    return written;
}
