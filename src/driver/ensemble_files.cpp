/*
 * Writes what an ensemble leaves beside its per-run files: the superposed models, as PDB or mmCIF
 * by the file's name, and the table of pairwise RMSDs, followed by a summary on the console. The
 * queries answer, from the options and the number of runs, whether these files are wanted, where
 * they go and whether the count is allowed, so they need no finished run. write_ensemble_files
 * takes a finished comparison and attempts the table even if the models fail.
 */
#include "chromlat/driver/ensemble_files.h"

#include <algorithm>
#include <sstream>

#include "chromlat/driver/version.h"
#include "chromlat/ensemble/run_paths.h"
#include "chromlat/messages/fatal.h"
#include "chromlat/output/ensemble_structures.h"
#include "chromlat/output/output_file.h"

namespace {

constexpr const char pdb_extension[] = ".pdb";

// A device or pipe has no neighbour to name, so models and table then go to the same path, models
// first.
std::string rmsd_table_path(const Options& options) {
    return written_directly(options.ensemble_file) ? options.ensemble_file
                                                   : path_with_suffix(options.ensemble_file, "rmsd.tsv");
}

// Bins and masks are attached only when there is exactly one per bead; otherwise that field stays
// empty, since its entries could not be matched to beads by index.
Bead_annotations annotations_of(const Run_record& record, std::size_t beads) {
    Bead_annotations annotations{bead_numbers(beads), {}, {}, chromlat_version};
    if (record.genome.bins.size() == beads) annotations.genome.bins = record.genome.bins;
    if (record.genome.masked.size() == beads) annotations.genome.masked = record.genome.masked;
    return annotations;
}

// Takes the values by copy because it sorts them. An odd count gives the middle value, an even one
// the mean of the middle two: 4, 1, 3, 2 gives 2.5.
std::string median_text(std::vector<double> values) {
    if (values.empty()) return "nan";
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    const double median = n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
    std::ostringstream text;
    text << median;
    return text.str();
}

void print_comparison(std::ostream& out, const Options& options, const Structure_comparison& comparison) {
    const std::size_t k = comparison.runs;
    std::vector<double> pairs;
    std::size_t mirrored = 0;
    for (std::size_t i = 0; i < k; ++i)
        for (std::size_t j = i + 1; j < k; ++j) {
            // The k by k tables are stored row by row, and taking j > i reads each pair once: with
            // 3 runs, entries 1, 2 and 5.
            pairs.push_back(comparison.rmsd[i * k + j]);
            mirrored += comparison.mirrored[i * k + j] != 0;
        }
    std::vector<int> sizes(static_cast<std::size_t>(comparison.clusters), 0);
    // Cluster labels start at 1, so label c is tallied in slot c - 1.
    for (int cluster : comparison.cluster) ++sizes[static_cast<std::size_t>(cluster - 1)];
    out << "Ensemble: " << k << " runs superposed on run " << comparison.medoid + 1
        << " (the medoid, least summed RMSD) in " << options.ensemble_file << ", RMSD table in "
        << rmsd_table_path(options) << "; median RMSD " << median_text(pairs) << ", " << mirrored << " of "
        << pairs.size() << " pairs fit better mirrored; " << comparison.clusters
        << (comparison.clusters == 1 ? " cluster" : " clusters") << " (average linkage cut at RMSD "
        << comparison.cluster_cut << ", half the mean radius of gyration) of";
    // The separators make a list in words: three clusters print as "5, 3 and 2".
    for (std::size_t c = 0; c < sizes.size(); ++c)
        out << (c == 0 ? " " : c + 1 == sizes.size() ? " and " : ", ") << sizes[c];
    out << (k == 1 ? " run" : " runs") << std::endl;
}

}  // namespace

bool writes_ensemble(const Options& options) { return names_output_file(options.ensemble_file); }

bool ensemble_is_pdb(const Options& options) {
    const std::string& path = options.ensemble_file;
    // sizeof counts the terminating zero, hence the - 1. The strict comparison below keeps a path
    // that is just .pdb from counting as PDB.
    const std::size_t n = sizeof pdb_extension - 1;
    return path.size() > n && path.compare(path.size() - n, n, pdb_extension) == 0;
}

std::vector<Named_path> ensemble_file_paths(const Options& options) {
    if (!writes_ensemble(options)) return {};
    return {{"-ensemble", options.ensemble_file}, {"-ensemble", rmsd_table_path(options)}};
}

std::string ensemble_runs_problem(const Options& options, int runs) {
    if (!writes_ensemble(options)) return "";
    if (runs < 2)
        return "-ensemble superposes the runs of an ensemble: it needs -runs 2 or more, not " +
               std::to_string(runs);
    if (runs > most_ensemble_runs)
        return "-ensemble compares every pair of runs: it takes at most " +
               std::to_string(most_ensemble_runs) + " runs, not " + std::to_string(runs);
    return "";
}

bool write_ensemble_files(const Options& options, const Structure_comparison& comparison,
                          const Run_record& record, const std::vector<Run_summary>& runs,
                          std::ostream& console) {
    // The bead count comes from the first model, so the comparison must hold at least one.
    const Bead_annotations beads = annotations_of(record, comparison.superposed.front().size());
    bool written = true;
    if (ensemble_is_pdb(options)) {
        const std::string problem = ensemble_pdb_problem(comparison, beads);
        if (!problem.empty()) {
            console << file_message(options.ensemble_file,
                                    "cannot be written as PDB: " + problem + "; name the -ensemble file .cif")
                    << std::endl;
            written = false;
        } else {
            written = write_output_file(options.ensemble_file, [&](std::ostream& out) {
                write_ensemble_pdb(out, comparison, beads);
            });
        }
    } else {
        std::vector<std::uint32_t> seeds;
        for (const Run_summary& run : runs) seeds.push_back(run.seed);
        written = write_output_file(options.ensemble_file, [&](std::ostream& out) {
            write_ensemble_cif(out, comparison, beads, seeds);
        });
    }
    // The call stands before && written so that it runs even when the model file failed; the other
    // order would skip the table.
    written = write_output_file(rmsd_table_path(options),
                                [&](std::ostream& out) { write_rmsd_table(out, comparison); }) &&
              written;
    print_comparison(console, options, comparison);
    return written;
}
