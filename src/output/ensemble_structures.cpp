/*
 * Writes the compared runs of an ensemble as multi-model mmCIF or PDB, and their pairwise RMSDs as
 * a table. The structure files reuse the general model writers, passing the superposed models with
 * the fit errors swapped for the per-bead spread. The rmsd and mirrored arrays are read row by
 * row, runs x runs.
 */
#include "chromlat/output/ensemble_structures.h"

#include "chromlat/output/cif_writer.h"
#include "chromlat/output/coordinate_fields.h"
#include "chromlat/output/pdb_writer.h"

namespace {

// Works on its own copy, since the public writers take beads by value too. rmsf needs a value for
// each bead, as the atom rows index it by bead.
Bead_annotations with_spread(Bead_annotations beads, const Structure_comparison& comparison) {
    beads.fit_errors = comparison.rmsf;
    return beads;
}

}  // namespace

void write_ensemble_cif(std::ostream& out, const Structure_comparison& comparison, Bead_annotations beads,
                        const std::vector<std::uint32_t>& seeds) {
    write_cif_models(out, comparison.superposed, with_spread(std::move(beads), comparison));
    // These items join the data block that write_cif_models began, which stays open until another
    // data_ heading or the end of the file, so they must come after that call. Run numbers count
    // from 1, medoid from 0.
    out << "_chromlat_ensemble.entry_id " << program_name << "\n_chromlat_ensemble.medoid_run "
        << comparison.medoid + 1 << "\n_chromlat_ensemble.clustering 'average linkage'\n"
        << "_chromlat_ensemble.cluster_cut_rmsd " << round_trip_text(comparison.cluster_cut)
        << "\n_chromlat_ensemble.clusters " << comparison.clusters << "\n#\n";
    out << "loop_\n";
    for (const char* item : {"model", "run", "seed", "cluster", "medoid", "rmsd_to_medoid", "mirrored"})
        out << "_chromlat_ensemble_model." << item << '\n';
    const std::size_t k = comparison.runs;
    for (std::size_t r = 0; r < k; ++r) {
        // Row r, column medoid: with 4 runs and medoid 2, r = 3 reads entry 14.
        const std::size_t on_medoid = r * k + comparison.medoid;
        // Models stand in run order, so model and run are the same number. A run without a seed
        // gets a dot, which keeps the row at seven values.
        out << r + 1 << ' ' << r + 1 << ' ' << (r < seeds.size() ? std::to_string(seeds[r]) : ".") << ' '
            << comparison.cluster[r] << ' ' << (r == comparison.medoid ? "yes" : "no") << ' '
            << round_trip_text(comparison.rmsd[on_medoid]) << ' '
            << (comparison.mirrored[on_medoid] ? "yes" : "no") << '\n';
    }
    out << "#\n";
}

std::string ensemble_pdb_problem(const Structure_comparison& comparison, const Bead_annotations& beads) {
    return pdb_models_problem(comparison.superposed, beads);
}

void write_ensemble_pdb(std::ostream& out, const Structure_comparison& comparison, Bead_annotations beads) {
    write_pdb_models(out, comparison.superposed, with_spread(std::move(beads), comparison));
}

void write_rmsd_table(std::ostream& out, const Structure_comparison& comparison) {
    const std::size_t k = comparison.runs;
    out << "run";
    for (std::size_t r = 0; r < k; ++r) out << '\t' << r + 1;
    out << '\n';
    for (std::size_t i = 0; i < k; ++i) {
        out << i + 1;
        for (std::size_t j = 0; j < k; ++j) out << '\t' << round_trip_text(comparison.rmsd[i * k + j]);
        out << '\n';
    }
}
