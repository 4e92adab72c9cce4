#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "chromlat/input/contact_matrix.h"
#include "chromlat/input/genome_region.h"
#include "chromlat/input/memory_fit.h"
#include "chromlat/input/weight_choice.h"

// A cooler URI: the file and the group inside it (empty for the root), "file.mcool::/resolutions/N".
struct Cooler_uri {
    std::string file;
    std::string group;
};

Cooler_uri split_cooler_uri(const std::string& uri);

// Whether the file of uri begins with the HDF5 signature (or the uri names a group).
bool is_cooler_input(const std::string& uri);

// The bin size of the cooler of uri in base pairs: its "bin-size" attribute, or the width of its
// first bin when its bins differ in size. Ends the process like read_cooler when the file or the
// group cannot be read.
std::int64_t cooler_bin_size(const std::string& uri);

// The raw counts, the weight column `weights` chooses when there is one, and the bins of a region of
// a cooler file, read with the HDF5 library. Ends the process with a message naming the file on any
// fault; the library's own error reports are silenced.
Contact_matrix read_cooler(const std::string& uri, const Genome_region& region, const Run_shape& shape = {},
                           const Weight_choice& weights = {});

// One pixel of a selection: bins 0-based in the selection, bin1 <= bin2, the raw count.
using Pixel_visit = std::function<void(std::size_t bin1, std::size_t bin2, double count)>;

// The bins and weights of a region of a cooler file (size set, no counts), its pixels handed to
// visit in the file's order (by bin1) without a matrix; the faults of read_cooler end the process
// the same way. Without visit only the bins are read. The pixel table's chunks are inflated on up
// to `threads` threads; the pixels reach visit in the same order on any number.
Contact_matrix read_cooler_pixels(const std::string& uri, const Genome_region& region,
                                  const Pixel_visit& visit, int threads = 1,
                                  const Weight_choice& weights = {});
