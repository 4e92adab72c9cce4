#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "chromlat/input/contact_matrix.h"
#include "chromlat/input/genome_region.h"
#include "chromlat/input/line_reader.h"
#include "chromlat/input/memory_fit.h"

// BG2, the form `cooler dump --join` prints: one pixel per line, "chrom1 start1 end1 chrom2
// start2 end2 count", blanks or tabs between the fields, an eighth field (cooler's `balanced`)
// ignored, and with `--header` a first line naming those columns. Chromosome names may be
// numbers (Ensembl's and Juicer's "1", "2"): a line is a pixel by its bin columns, each end
// beyond its start.

// What a line is: no pixel, a pixel whose first chromosome name cannot begin a number, or a
// pixel whose first name is a number, which a row of seven numbers of a dense matrix can also be.
enum class Bg2_line_kind { none, named, numbered };
Bg2_line_kind bg2_line_kind(std::string_view line);

// Whether a line is the header line of `cooler dump --join --header`.
bool is_bg2_header(std::string_view line);

// The fields of a line of text, split at blanks and tabs.
std::vector<std::string_view> split_text_fields(std::string_view line);

// The fields of a BG2 line: 7, or 8 with cooler's balanced column.
constexpr std::size_t bg2_fields = 7;
constexpr std::size_t bg2_fields_balanced = 8;

// The bin size of a BG2 file from the lines at its head: the widest bin they name, 0 when none
// of them is a BG2 line.
std::int64_t bg2_bin_size(std::string_view head);

// One pixel of a text form that names its bins by position: the bins in base pairs, the count.
struct Text_pixel {
    std::string_view chrom1, chrom2;
    std::int64_t start1 = 0, end1 = 0, start2 = 0, end2 = 0;
    double count = 0.0;
};

// A text form of pixels by position: lines it passes over (headers, comments), how a line
// becomes a pixel (false: it is none), and the grammar a refusal names.
struct Text_pixel_form {
    std::function<bool(std::string_view line, std::size_t number)> skip;
    std::function<bool(std::string_view line, Text_pixel& pixel)> parse;
    std::string grammar;  // "is not a BG2 pixel: chrom1 start1 end1 chrom2 start2 end2 count"
};

// The BG2 form.
Text_pixel_form bg2_form();

// The pixels of one chromosome (or region) of the lines of reader as a matrix whose bins are
// the chromosome's bins of bin_size, from its first bin (or the region's) to the last one any
// pixel names; pixels between two chromosomes are left out. Ends the run with a message naming
// the file on a line that is no pixel of the form, a bin that does not fit bin_size, a negative
// count, several chromosomes without -chrom or an unknown one.
Contact_matrix read_binned_text(Line_reader& reader, const std::string& path, const Genome_region& region,
                                std::int64_t bin_size, const Text_pixel_form& form,
                                const Run_shape& shape = {});

// read_binned_text of the BG2 form.
Contact_matrix read_bg2(Line_reader& reader, const std::string& path, const Genome_region& region,
                        std::int64_t bin_size, const Run_shape& shape = {});
