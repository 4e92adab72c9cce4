#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "chromlat/input/contact_matrix.h"
#include "chromlat/targets/banded_targets.h"
#include "chromlat/targets/contact_targets.h"

// A cooler without weights on the band: the iterative correction needs only each bin's sum over
// the pixels, so the pixels of the selection are kept as they are read (12 bytes each, rows by
// bin1) and the correction's rounds run over them instead of over a dense matrix.
struct Kept_pixels {
    std::size_t size = 0;                   // bins of the selection
    std::size_t last_row = 0;               // bin1 of the last pixel kept
    std::vector<std::uint64_t> row_starts;  // the pixels of bin1 = i from row_starts[i] on, i <= last_row
    std::vector<std::uint32_t> partners;    // bin2 of each pixel
    std::vector<double> counts;             // its raw count
};

// Ready for the pixels of `bins` bins; `expected` (an upper bound of their number, 0 if unknown)
// is reserved at once.
Kept_pixels start_kept_pixels(std::size_t bins, std::uint64_t expected);

// One pixel in the file's order: bin1 never below the pixel's before (a cooler's rows ascend;
// bin2 may lie below bin1, where a file holds a pair of the lower triangle). Pixels outside the
// bins are left out, as add_pixel leaves them.
void keep_pixel(Kept_pixels& pixels, std::size_t bin1, std::size_t bin2, double count);

// The iterative correction's weights of the pixels, those iterative_correction gives the dense
// matrix they make up (up to the rounding of sums taken in another order), NaN for the bins it
// masks (no contact off the diagonal): the band then balances with them as with a file's weights.
// A bin whose sums overflowed a double gets an infinite weight.
// Each round's sums are taken in fixed shares of the rows on up to `threads` threads, so the
// weights are the same for any number of threads.
std::vector<double> pixel_correction_weights(const Kept_pixels& pixels, int threads);

// The band of a selection whose file has no weights (`bins`: its bins, no weights), balanced by
// the iterative correction of the pixels kept, which are then handed to the band in their order
// and let go. Sums that overflow in the correction end the run as balanced counts that overflow do.
Band_contacts corrected_band_contacts(Contact_matrix bins, Kept_pixels pixels, std::size_t width,
                                      const Target_settings& settings);
