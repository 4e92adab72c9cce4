/*
 * Decides which files -targets produces and writes the run's target matrices into them. The list
 * of output paths and the writing step both take their names from target_files(), so the two
 * cannot disagree on a name. An empty path means "not written" throughout.
 */
#include "chromlat/driver/target_files.h"

#include "chromlat/input/read_contacts.h"
#include "chromlat/output/output_file.h"
#include "chromlat/output/targets_writer.h"

namespace {

bool write_matrix_and_bins(const std::string& path, const std::string& bins_path, const Target_block& targets,
                           const Chain_genome& genome) {
    if (!write_output_file(path, [&](std::ostream& out) { write_target_matrix(out, targets); })) return false;
    // No bins to list counts as success, so the matrix then stands alone.
    if (bins_path.empty() || genome.bins.empty()) return true;
    return write_output_file(bins_path, [&](std::ostream& out) { write_bead_bins(out, genome); });
}

}  // namespace

Target_files target_files(const Options& options, const Run_plan& plan) {
    Target_files files;
    if (!plan.files.targets) return files;
    files.matrix = options.targets;
    // Returning before any companion name is derived leaves a device or pipe with the matrix
    // alone, even in two stages.
    if (written_directly(options.targets)) return files;
    const bool named_bins = plan.contacts && contacts_name_their_bins(options.contacts);
    if (named_bins) files.bins = bead_bins_path(options.targets);
    if (!plan.two_stage) return files;
    files.coarse_matrix = coarse_targets_path(options.targets);
    // Derived from the coarse matrix's name, so FILE gives FILE.coarse.txt and then
    // FILE.coarse.txt.beads.tsv.
    if (named_bins) files.coarse_bins = bead_bins_path(files.coarse_matrix);
    return files;
}

std::vector<Named_path> target_output_paths(const Options& options, const Run_plan& plan) {
    const Target_files files = target_files(options, plan);
    std::vector<Named_path> paths;
    for (const std::string* path : {&files.matrix, &files.bins, &files.coarse_matrix, &files.coarse_bins})
        if (!path->empty()) paths.push_back({"-targets", *path});
    return paths;
}

bool write_used_targets(const Options& options, const Run_inputs& inputs) {
    const Target_files files = target_files(options, inputs.plan);
    if (files.matrix.empty()) return true;
    // A single-stage run keeps its only matrix in inputs.coarse, so that one goes to the main
    // file.
    if (!inputs.plan.two_stage)
        return write_matrix_and_bins(files.matrix, files.bins, *inputs.coarse, inputs.coarse_genome);
    if (!write_matrix_and_bins(files.matrix, files.bins, *inputs.fine, inputs.fine_genome)) return false;
    // Reached only after the high-resolution files succeed; an empty coarse path here is a direct
    // target, not a failure.
    return files.coarse_matrix.empty() || write_matrix_and_bins(files.coarse_matrix, files.coarse_bins,
                                                                *inputs.coarse, inputs.coarse_genome);
}
