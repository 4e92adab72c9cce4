#include "chromlat/input/memory_fit.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <sstream>

#include "chromlat/input/memory_limit.h"
#include "chromlat/messages/fatal.h"

namespace {

// A dense target matrix as it is turned into the engine's block: the rows as read (8 bytes a
// pair) beside the block's target (8) and its inverse (4, single precision). Measured: 23.3 to
// 24.5 bytes a pair at 2,000 to 6,000 beads, from -i and from contacts (whose counts are let go
// before the block is made), when the block kept a weight and twice the target (4 each) instead
// of the inverse: an upper bound now.
constexpr double dense_bytes_per_pair = 24.0;
// A band: the counts gathered, the targets completed and the block's row of each pair.
constexpr double band_bytes_per_pair = 24.0;
// A pixel kept for the iterative correction of a band: its bin2 (4) and count (8).
constexpr double kept_pixel_bytes = 12.0;
// Per bead of the final chain whatever the targets: its bins and masks, the band's bookkeeping
// and the completion's searches; measured 1.3 to 2.3 KB a bead from 3,000 to 20,000 bins.
constexpr double bytes_per_bead = 2048.0;
// Per bead and run annealing at once: its chains, their caches and the run's own record.
constexpr double run_bytes_per_bead = 512.0;
// A scored pair: the pair of distances (16) and the rank correlation's scratch copy (16).
constexpr double scored_pair_bytes = 32.0;
// -png: the picture's surface and the map of cells it draws.
constexpr double picture_bytes = 16.0 * 1024.0 * 1024.0;
// -ensemble: a kept final chain and its superposed copy (3 doubles each), and per pair of runs
// its RMSD, its mirror flag and the clustering's copy.
constexpr double kept_bytes_per_bead = 48.0;
constexpr double compared_pair_bytes = 17.0;

double pairs_of(double beads) { return beads * (beads - 1.0) / 2.0; }

double coarse_beads_of(const Run_shape& shape, double beads) {
    if (!shape.two_stage) return 0.0;
    return shape.coarse_beads > 0 ? static_cast<double>(shape.coarse_beads) : std::ceil(beads / 10.0);
}

// The largest pair list one scoring holds: scorings of the stages come one after the other.
double scoring_bytes(const Run_shape& shape, double beads, double coarse) {
    if (shape.scored_pairs <= 0.0) return 0.0;
    const double band = static_cast<double>(shape.band_width);
    const double fine = shape.band_width > 0 ? beads * band : pairs_of(beads);
    return scored_pair_bytes * std::min(std::max(fine, pairs_of(coarse)), shape.scored_pairs);
}

}  // namespace

double run_peak_bytes(const Run_shape& shape, double beads) {
    const double coarse = coarse_beads_of(shape, beads);
    const double band = static_cast<double>(shape.band_width);
    const double fine_targets =
        shape.band_width > 0 ? band_bytes_per_pair * beads * band : dense_bytes_per_pair * beads * beads;
    const double coarse_targets = dense_bytes_per_pair * coarse * coarse;
    const double runs = run_bytes_per_bead * (beads + coarse) * std::max(shape.runs_at_once, 1);
    const double picture = shape.picture ? picture_bytes : 0.0;
    const double kept = static_cast<double>(shape.kept_chains);
    const double ensemble = kept * (kept_bytes_per_bead * beads + compared_pair_bytes * kept);
    return fine_targets + coarse_targets + kept_pixel_bytes * shape.kept_pixels + bytes_per_bead * beads +
           runs + scoring_bytes(shape, beads, coarse) + picture + ensemble;
}

void check_run_fits_in_memory(const std::string& path, const std::string& count, const Run_shape& shape,
                              double beads) {
    const double need = run_peak_bytes(shape, beads);
    const Memory_room room = memory_room(shape.threads);
    if (need <= room.bytes) return;
    std::string remedy = shape.remedy;
    Run_shape alone = shape;
    alone.runs_at_once = alone.threads = 1;
    if (shape.threads > 1 && run_peak_bytes(alone, beads) <= memory_room(1).bytes)
        remedy = "with -threads 1 it fits";
    const std::string size = "has " + matrix_size_text(beads) + " " + count + ": the run needs about " +
                             megabytes_text(need) + " at its peak";
    if (room.threads_bytes > 0.0 && need <= room.bytes_without_threads)
        fail_with_file(path, size + ", which would fit, but not beside the " + room.threads_reserve +
                                 " of its " + std::to_string(shape.threads) + " threads (" +
                                 megabytes_text(room.threads_bytes) + ") in " + room.limit +
                                 (remedy.empty() ? "" : "; " + remedy));
    fail_with_file(path, size + ", more than fits in " + room.limit + (remedy.empty() ? "" : "; " + remedy));
}

std::string matrix_size_text(double size) {
    std::ostringstream text;
    // Below 1e18 the cast fits a long long and prints every digit; larger values keep the stream's
    // short form.
    if (size < 1e18) {
        text << static_cast<long long>(size);
    } else {
        text << size;
    }
    return text.str();
}

void check_matrix_fits_in_memory(const std::string& path, double size) {
    const double bytes = size * size * static_cast<double>(sizeof(double));
    const long pages = ::sysconf(_SC_PHYS_PAGES), page_size = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || page_size <= 0 || bytes <= static_cast<double>(pages) * static_cast<double>(page_size))
        return;
    const std::string n = matrix_size_text(size);
    fail_with_file(path, "needs a " + n + " x " + n + " matrix, more than the memory of this machine");
}

void fail_out_of_memory(const std::string& path) {
    fail_with_file(path, "is too large to read: the memory of this machine ran out");
}
