#include "driver/structure_outputs.h"

#include <ostream>
#include <vector>

#include "driver/final_chain.h"
#include "driver/output_check.h"
#include "driver/version.h"
#include "engine/cost_change_estimate.h"
#include "engine/cost_kernels.h"
#include "messages/fatal.h"
#include "output/cif_writer.h"
#include "output/output_file.h"
#include "output/pdb_writer.h"
#include "output/png_writer.h"
#include "output/report_writer.h"
#include "scoring/fit_scores.h"

namespace {

std::string pdb_refusal(const std::string& problem) {
    return "cannot be written as PDB: " + problem + "; write the structure with -cif instead";
}

}  // namespace

bool is_asked(const std::string& output_path) { return names_output_file(output_path); }

bool needs_fit_scores(const Options& options) {
    return is_asked(options.pdb_output) || is_asked(options.cif_output) || is_asked(options.png_output) ||
           is_asked(options.report_output);
}

std::vector<Stage_fit> score_stages(const Options& options, const Simulation& simulation) {
    std::vector<Stage_fit> fits{{"coarse", score_fit(simulation.chain, *simulation.target_distances), {}}};
    if (is_two_stage(options)) {
        const Double_list& fine = simulation.fine_chain;
        const Target_block& targets = *simulation.fine_target_distances;
        fits.push_back({"fine", score_fit(fine, targets),
                        score_local_fit(fine, targets, local_pair_separation).spearman});
    }
    return fits;
}

namespace {

bool write_pdb_file(const std::string& path, const Double_list& chain, const Bead_annotations& beads,
                    std::ostream& console) {
    const std::string problem = pdb_column_problem(chain, beads);
    if (!problem.empty()) {
        console << file_message(path, pdb_refusal(problem)) << std::endl;
        return false;
    }
    return write_output_file(path, [&](std::ostream& out) { write_pdb(out, chain, beads); });
}

// The record of a run made without one (a run of an ensemble): what the simulation tells.
Run_record record_of(const Options& options, const Simulation& simulation) {
    Run_record record;
    record.version = chromlat_version;
    record.exact_kernel = selected_cost_kernels().name;
    record.estimate_kernel = selected_cost_change_kernels().name;
    record.seed = simulation.seed;
    if (is_two_stage(options)) record.inputs.push_back({options.low_input, simulation.bead_count});
    record.inputs.push_back(
        {options.input, is_two_stage(options) ? simulation.fine_bead_count : simulation.bead_count});
    return record;
}

}  // namespace

std::vector<long> residue_numbers_of(const Run_record* record, std::size_t final_beads) {
    if (record != nullptr && record->residue_numbers.size() == final_beads) return record->residue_numbers;
    return bead_numbers(final_beads);
}

void check_pdb_numbering(const Options& options, const std::vector<long>& residue_numbers) {
    if (!is_asked(options.pdb_output)) return;
    const std::string problem = pdb_numbering_problem(residue_numbers);
    if (!problem.empty()) fail_with_file(options.pdb_output, pdb_refusal(problem));
}

bool write_structure_outputs(const Options& options, const Simulation& simulation,
                             const std::vector<Stage_fit>& fits, Run_record* record, Phase_clock& clock,
                             std::ostream& console) {
    if (!needs_fit_scores(options)) return true;
    const Final_chain final = final_chain_of(options, simulation);
    bool written = true;
    if (is_asked(options.pdb_output) || is_asked(options.cif_output)) {
        const Bead_annotations beads{residue_numbers_of(record, final.chain.size()),
                                     per_bead_fit_error(final.chain, final.targets)};
        if (is_asked(options.pdb_output))
            written &= write_pdb_file(options.pdb_output, final.chain, beads, console);
        if (is_asked(options.cif_output)) {
            written &= write_output_file(options.cif_output,
                                         [&](std::ostream& out) { write_cif(out, final.chain, beads); });
        }
    }
    if (is_asked(options.png_output)) {
        written &= write_output_file(options.png_output, [&](std::ostream& out) {
            if (!write_png(out, final.chain, final.targets, fits.back().scores.spearman)) {
                out.setstate(std::ios::failbit);
            }
        });
    }
    note_phase(record, "writing", clock);
    if (is_asked(options.report_output)) {
        const Run_record reported = record != nullptr ? *record : record_of(options, simulation);
        written &= write_output_file(options.report_output,
                                     [&](std::ostream& out) { write_report(out, reported, fits); });
    }
    return written;
}
