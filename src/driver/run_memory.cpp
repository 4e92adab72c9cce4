#include "chromlat/driver/run_memory.h"

#include <algorithm>
#include <iomanip>
#include <sstream>

#include "chromlat/driver/contact_scale.h"
#include "chromlat/driver/ensemble_files.h"
#include "chromlat/driver/structure_outputs.h"
#include "chromlat/ensemble/ensemble_size.h"
#include "chromlat/input/cooler_reader.h"
#include "chromlat/scoring/fit_scores.h"

namespace {

// A scoring reserves a hundredth more than its sample's expected size.
constexpr double scoring_reserve = 1.01;

std::string remedy_of(const Options& options, std::size_t band_width) {
    if (!uses_contacts(options)) return "a matrix of fewer beads needs less";
    if (is_two_stage(options) && band_width == 0)
        return "a refined two-stage run (-refine 1) from a cooler, without -targets, keeps a band of the "
               "fine "
               "targets instead";
    return "a coarser resolution or a shorter -chrom region needs less";
}

// Above this many bins a two-stage run from a cooler that keeps the dense fine matrix says what it
// will hold before it reads the pixels: gigabytes from here on.
constexpr std::size_t dense_note_bins = 8192;

}  // namespace

Run_shape run_shape_of(const Options& options, std::size_t band_width) {
    Ensemble_size size;
    read_ensemble_size(options.runs, options.threads, available_cores(), size);
    Run_shape shape;
    shape.two_stage = is_two_stage(options);
    shape.band_width = band_width;
    shape.threads = size.threads;
    shape.runs_at_once = std::min(size.threads, size.runs);
    // An ensemble scores every run for its table; one run at a time scores.
    if (needs_fit_scores(options) || size.runs > 1)
        shape.scored_pairs = scoring_reserve * static_cast<double>(exact_scoring_pairs);
    shape.picture = is_asked(options.png_output);
    if (writes_ensemble(options)) shape.kept_chains = size.runs;
    shape.remedy = remedy_of(options, band_width);
    return shape;
}

void announce_dense_cost(const Options& options, std::ostream& out) {
    if (!is_two_stage(options) || !is_cooler_input(options.contacts)) return;
    const std::size_t bins =
        read_cooler_pixels(options.contacts, contact_region(options), {}, 1, contact_weights(options)).size;
    if (bins <= dense_note_bins) return;
    const double bytes = run_peak_bytes(run_shape_of(options), static_cast<double>(bins));
    // Formatted apart: the console keeps its own precision for the lines that follow.
    std::ostringstream note;
    note << "Note: the " << bins << " bins keep a dense fine target matrix (-refine 0, -complete 0, -holdout "
         << "or -targets): about " << std::fixed << std::setprecision(1) << bytes / 1e9
         << " GB at the peak; the refinement keeps a band of it instead";
    out << note.str() << std::endl;
}
