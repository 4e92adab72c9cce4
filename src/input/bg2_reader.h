#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "chromlat/input/contact_matrix.h"
#include "chromlat/input/cooler_reader.h"
#include "chromlat/input/line_reader.h"
#include "chromlat/input/memory_fit.h"

// BG2, the form `cooler dump --join` prints: one pixel per line, "chrom1 start1 end1 chrom2
// start2 end2 count", blanks or tabs between the fields, an eighth field (cooler's `balanced`)
// ignored. Chromosome names begin with a character that cannot begin a number, so that a line
// of numbers is never taken for one.

// Whether a line has that form.
bool is_bg2_line(std::string_view line);

// The bin size of a BG2 file from the lines at its head: the widest bin they name, 0 when none
// of them is a BG2 line.
std::int64_t bg2_bin_size(std::string_view head);

// The pixels of one chromosome (or region) of the BG2 lines of reader as a matrix whose bins are
// the chromosome's bins of bin_size, from its first bin (or the region's) to the last one any
// pixel names; pixels between two chromosomes are left out. Ends the run with a message naming
// the file on a line that is no BG2 pixel, a bin that does not fit bin_size, a negative count,
// several chromosomes without -chrom or an unknown one.
Contact_matrix read_bg2(Line_reader& reader, const std::string& path, const Genome_region& region,
                        std::int64_t bin_size, const Run_shape& shape = {});
