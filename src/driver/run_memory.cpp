#include "chromlat/driver/run_memory.h"

#include <algorithm>
#include <iomanip>
#include <sstream>

#include "chromlat/driver/contact_scale.h"
#include "chromlat/input/cooler_reader.h"
#include "chromlat/scoring/fit_scores.h"

namespace {

// A scoring reserves a hundredth more than its sample's expected size.
constexpr double scoring_reserve = 1.01;

std::string remedy_of(const Run_plan& plan, std::size_t band_width) {
    if (!plan.contacts) return "a matrix of fewer beads needs less";
    if (plan.two_stage && band_width == 0)
        return "a refined two-stage run (-refine 1) from a cooler, without -targets, keeps a band of the "
               "fine "
               "targets instead";
    return "a coarser resolution or a shorter -chrom region needs less";
}

// Above this many bins a two-stage run from a cooler that keeps the dense fine matrix says what it
// will hold before it reads the pixels: gigabytes from here on.
constexpr std::size_t dense_note_bins = 8192;

}  // namespace

Run_shape run_shape_of(const Run_plan& plan, std::size_t band_width) {
    Run_shape shape;
    shape.two_stage = plan.two_stage;
    shape.band_width = band_width;
    shape.threads = plan.threads;
    shape.runs_at_once = std::min(plan.threads, plan.runs);
    // An ensemble scores every run for its table; one run at a time scores.
    if (shows_fit_scores(plan.files) || plan.runs > 1)
        shape.scored_pairs = scoring_reserve * static_cast<double>(exact_scoring_pairs);
    shape.picture = plan.files.png;
    if (plan.files.ensemble) shape.kept_chains = plan.runs;
    shape.remedy = remedy_of(plan, band_width);
    return shape;
}

void announce_dense_cost(const Options& options, const Run_plan& plan, std::ostream& out) {
    if (!plan.two_stage || !is_cooler_input(options.contacts)) return;
    const std::size_t bins =
        read_cooler_pixels(options.contacts, contact_region(options), {}, 1, plan.weights).size;
    if (bins <= dense_note_bins) return;
    const double bytes = run_peak_bytes(run_shape_of(plan), static_cast<double>(bins));
    // Formatted apart: the console keeps its own precision for the lines that follow.
    std::ostringstream note;
    note << "Note: the " << bins << " bins keep a dense fine target matrix (-refine 0, -complete 0, -holdout "
         << "or -targets): about " << std::fixed << std::setprecision(1) << bytes / 1e9
         << " GB at the peak; the refinement keeps a band of it instead";
    out << note.str() << std::endl;
}
