#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "chromlat/input/contact_matrix.h"
#include "chromlat/input/genome_region.h"
#include "chromlat/input/line_reader.h"
#include "chromlat/input/memory_fit.h"

// The 4DN pairs format of read pairs: a first line "## pairs format v1.0", header lines that
// begin with "#" (among them "#columns: readID chr1 pos1 chr2 pos2 strand1 strand2 ..." and
// "#chromsize: NAME LENGTH"), then one read pair a line with 1-based positions. Each pair is one
// contact, counted in the bins of bin_size it falls in.

// Whether the first line of a text is the format's first line.
bool is_pairs_4dn_head(std::string_view first_line);

// The pairs of one chromosome (or region) binned at bin_size, as read_binned_text (bg2_reader.h)
// makes a matrix of them; ends the run with a message naming the file when bin_size is 0 (no
// -res), on a line that is no pair, or on the faults read_binned_text refuses.
Contact_matrix read_pairs_4dn(Line_reader& reader, const std::string& path, const Genome_region& region,
                              std::int64_t bin_size, const Run_shape& shape = {});
