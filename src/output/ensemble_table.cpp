/*
 * Ranks the runs of an ensemble and prints them as a tab-separated table or as console lines.
 * best_run_index scans the runs with fits_better, and the table marks the row it returns. A
 * comparison, when given, must cover the same runs in the same order, since its arrays are indexed
 * by row position, not by run number.
 */
#include "chromlat/output/ensemble_table.h"

#include <cmath>
#include <iomanip>
#include <sstream>

namespace {

// True when a fits better than b.
bool fits_better(const Run_summary& a, const Run_summary& b) {
    // NaN compares false with any number, so whether a score exists is settled first; otherwise
    // the winner would depend on the order of the runs.
    const bool a_scored = !std::isnan(a.spearman);
    const bool b_scored = !std::isnan(b.spearman);
    if (a_scored != b_scored) return a_scored;
    // Cost decides only between equal scores or two missing ones: 0.91 beats 0.90 at any cost.
    if (a_scored && a.spearman != b.spearman) return a.spearman > b.spearman;
    if (a.total_cost != b.total_cost) return a.total_cost < b.total_cost;
    return a.run < b.run;
}

// Numbers in the stream's default notation; NaN always as "nan", whatever its sign bit.
std::string number_text(double value) {
    if (std::isnan(value)) return "nan";
    std::ostringstream text;
    text << value;
    return text.str();
}

std::string seconds_text(double seconds) {
    std::ostringstream text;
    text << std::fixed << std::setprecision(3) << seconds;
    return text.str();
}

}  // namespace

std::size_t best_run_index(const std::vector<Run_summary>& runs) {
    std::size_t best = 0;
    // A later run takes over only when strictly better, so one pass is enough.
    for (std::size_t k = 1; k < runs.size(); ++k)
        if (fits_better(runs[k], runs[best])) best = k;
    return best;
}

void write_ensemble_table(std::ostream& out, const std::vector<Run_summary>& runs,
                          const Structure_comparison* comparison) {
    // The rows below test the same pointer at the same place; a column added here must be added
    // there too, or values slip under the wrong heading.
    out << "run\tseed\ttotal_cost\tspearman\tpearson\twall_seconds\tbest"
        << (comparison != nullptr ? "\trmsd_to_medoid\tcluster\tmedoid" : "")
        << "\tmeasured_pairs\tmeasured_spearman\tfilled_pairs\tfilled_spearman\n";
    // best_run_index needs at least one run; for an empty list the 0 is not used, as no row
    // follows.
    const std::size_t best = runs.empty() ? 0 : best_run_index(runs);
    for (std::size_t k = 0; k < runs.size(); ++k) {
        const Run_summary& run = runs[k];
        out << run.run << '\t' << run.seed << '\t' << number_text(run.total_cost) << '\t'
            << number_text(run.spearman) << '\t' << number_text(run.pearson) << '\t'
            << seconds_text(run.wall_seconds) << '\t' << (k == best ? 1 : 0);
        if (comparison != nullptr) {
            // Row k, column medoid of the RMSD table: with 3 runs and medoid 1, k = 2 reads entry
            // 7.
            out << '\t' << number_text(comparison->rmsd[k * comparison->runs + comparison->medoid]) << '\t'
                << comparison->cluster[k] << '\t' << (k == comparison->medoid ? 1 : 0);
        }
        out << '\t' << run.measured_pairs << '\t' << number_text(run.measured_spearman) << '\t'
            << run.filled_pairs << '\t' << number_text(run.filled_spearman) << '\n';
    }
}

void print_run_line(std::ostream& out, const Run_summary& run, int run_count) {
    // A stream of its own keeps the fixed two decimals from sticking to out.
    std::ostringstream seconds;
    seconds << std::fixed << std::setprecision(2) << run.wall_seconds;
    out << "Run " << run.run << " of " << run_count << ": seed " << run.seed << ", total cost "
        << number_text(run.total_cost) << ", " << seconds.str() << " s" << std::endl;
}
