#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "chromlat/input/contact_matrix.h"
#include "chromlat/input/genome_region.h"
#include "chromlat/input/memory_fit.h"

// A text contact file is one of four forms, told apart by its first lines:
//  - pairs_4dn: read pairs of the 4DN pairs format (see pairs_4dn_reader.h), by its first line;
//  - bg2: every line a pixel of `cooler dump --join` (see bg2_reader.h), when the first is one
//    or is its header line; when the first pixel's chromosome name is a number, the file must
//    not have exactly as many lines as that line has fields (a square matrix of numbers);
//  - pairs: every line "bin1 bin2 count" (0-based bins, as `cooler dump` prints them), when
//    the first line holds exactly three numbers and the file does not have exactly three lines;
//  - dense: a square matrix in the grammar of the target distance matrix, in every other case.
// So a file of three lines of three numbers is always a 3 x 3 matrix; a list of exactly three
// pairs needs a fourth line, such as "0 0 0".
// The text may be gzip-compressed, and it may come from standard input ("-") or a pipe, which
// is read once: its form is told from the head the stream keeps (see byte_stream.h).
enum class Contact_text_form { dense, pairs, bg2, pairs_4dn };

Contact_text_form detect_contact_text_form(const std::string& path);

// The bin size a BG2 file names at its head in base pairs; 0 for the other forms.
std::int64_t contact_text_bin_size(const std::string& path);

// Reads any form into a symmetric matrix; ends the process with a message naming the file on
// any fault. A dense matrix is made symmetric by averaging its two halves; in the pair form a
// pair and its mirror add up, and the matrix runs from the smallest bin named to the largest
// (`cooler dump -r` numbers the bins of a chromosome across the whole genome). region selects
// the chromosome (or region) of a BG2 or 4DN pairs file, and is refused for the other forms;
// pairs_bin_size is the bin size in base pairs 4DN pairs are counted in (0: none given).
Contact_matrix read_contact_text(const std::string& path, const Genome_region& region = {},
                                 const Run_shape& shape = {}, std::int64_t pairs_bin_size = 0);
