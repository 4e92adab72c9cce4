/*
 * Tells the form of a text contact input from its head and reads it into a symmetric matrix.
 * Telling the form only peeks, so the same stream, which for a pipe is the only one there is,
 * still gives the reader its lines from the first. Pair lists and dense matrices are read here;
 * the two forms that name chromosomes go to their own readers. Faults end the run through
 * fail_with_file, so the code after a check relies on its having passed.
 */
#include "chromlat/input/contact_text_reader.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

#include "chromlat/input/bg2_reader.h"
#include "chromlat/input/byte_stream.h"
#include "chromlat/input/empty_row.h"
#include "chromlat/input/line_reader.h"
#include "chromlat/input/memory_fit.h"
#include "chromlat/input/number_scan.h"
#include "chromlat/input/pairs_4dn_reader.h"
#include "chromlat/input/read_correlation2.h"
#include "chromlat/messages/fatal.h"

namespace {

constexpr std::size_t pair_fields = 3;
constexpr std::size_t lines_of_a_square_of_pairs = 3;
constexpr double bin_limit = 2147483648.0;  // 2^31
// A list that stays below this many records, 1048576, is not sorted at all.
constexpr std::size_t fewest_records_merged = std::size_t{1} << 20;
// The head of a text contact input kept to tell its form (and a BG2 file's bin size).
constexpr std::size_t head_bytes = std::size_t{1} << 20;

std::string on_line(std::size_t line, const std::string& text) {
    return "line " + std::to_string(line) + " " + text;
}

// check_pair returns the bins in the order of the line; read_pairs puts the smaller first before
// it stores a record.
struct Pair_record {
    std::size_t bin1, bin2;
    double count;
};

Pair_record check_pair(const std::string& path, std::size_t line_number, const std::vector<double>& numbers) {
    if (numbers.size() != pair_fields) {
        fail_with_file(path,
                       on_line(line_number, "holds " + std::to_string(numbers.size()) +
                                                " numbers; a line of the pair form is bin1 bin2 count"));
    }
    for (std::size_t k = 0; k < 2; ++k) {
        const double bin = numbers[k];
        // Written as !(bin >= 0.0) so that NaN, which fails every ordered comparison, is refused
        // too. The range must be checked before the casts below, as a double that size_t cannot
        // hold has no defined conversion. 2147483647 passes, 2147483648 and 1.5 do not.
        if (!(bin >= 0.0) || bin >= bin_limit || bin != std::floor(bin))
            fail_with_file(path,
                           on_line(line_number, "names a bin that is not a whole number from 0 to 2^31 - 1"));
    }
    if (!(numbers[2] >= 0.0)) fail_with_file(path, on_line(line_number, "holds a negative count"));
    return Pair_record{static_cast<std::size_t>(numbers[0]), static_cast<std::size_t>(numbers[1]),
                       numbers[2]};
}

// A pair list that names none of the first bins was most likely dumped from one chromosome of a
// larger file (cooler dump -r), whose numbers run over the whole genome: its chain begins at the
// smallest bin named instead of holding that many empty beads.
std::string leading_bins_warning(const std::string& path, std::size_t smallest) {
    if (smallest == 0) return "";
    return "Warning: " +
           file_message(path,
                        "names no bin below " + std::to_string(smallest) + ", so its chain begins at bin " +
                            std::to_string(smallest) +
                            " (cooler dump -r numbers the bins of a chromosome across the whole genome; "
                            "cooler dump --join gives positions instead)");
}

// The records of one pair of bins merged into one, its counts summed in the order of their lines
// (so each cell gets the very sum it got line by line); merged as they come when a line repeats
// the pair before it, and all at once when the list has doubled, so that the records grow with
// the pairs of the matrix, not with the lines of the file.
void merge_records(std::vector<Pair_record>& records) {
    // The sort must be stable: a sum of doubles can depend on its order, and equal pairs have to
    // stay in the order of their lines.
    std::stable_sort(records.begin(), records.end(), [](const Pair_record& a, const Pair_record& b) {
        return a.bin1 != b.bin1 ? a.bin1 < b.bin1 : a.bin2 < b.bin2;
    });
    // Merges in place: kept never passes k, so no record is overwritten before it is read.
    // (0,1,2), (0,1,3), (1,1,4) becomes (0,1,5), (1,1,4) with kept at 2.
    std::size_t kept = 0;
    for (std::size_t k = 0; k < records.size(); ++k) {
        if (kept > 0 && records[kept - 1].bin1 == records[k].bin1 &&
            records[kept - 1].bin2 == records[k].bin2)
            records[kept - 1].count += records[k].count;
        else
            records[kept++] = records[k];
    }
    records.resize(kept);
    records.shrink_to_fit();
}

// Gathers the nonzero pairs as records first, because the size of the matrix is known only after
// the last line.
Contact_matrix read_pairs(Line_reader& reader, const std::string& path, const Run_shape& shape) {
    std::vector<Pair_record> records;
    std::vector<double> numbers;
    std::string_view line;
    std::size_t largest = 0;
    std::size_t smallest = SIZE_MAX;
    std::size_t merge_at = fewest_records_merged;
    for (std::size_t line_number = 1; reader.next_line(line); ++line_number) {
        const Line_scan scan = scan_line(line, numbers);
        if (scan.overflowed)
            fail_with_file(path, on_line(line_number, "holds a number too large for a double"));
        if (numbers.empty()) fail_empty_row(path, line_number, line);
        if (scan.stray != std::string_view::npos)
            fail_with_file(path, stray_token_detail(line_number, line, scan.stray));
        Pair_record record = check_pair(path, line_number, numbers);
        // A pair and its mirror, "5 2 1" and "2 5 1", become the same record, and each bound below
        // needs to look at one bin only.
        if (record.bin1 > record.bin2) std::swap(record.bin1, record.bin2);
        largest = std::max(largest, record.bin2);
        smallest = std::min(smallest, record.bin1);
        // The bounds are already updated, so a line such as "9 9 0" still stretches the matrix to
        // bin 9.
        if (record.count == 0.0) continue;  // adds nothing to the matrix
        if (!records.empty() && records.back().bin1 == record.bin1 && records.back().bin2 == record.bin2) {
            records.back().count += record.count;
            continue;
        }
        records.push_back(record);
        if (records.size() < merge_at) continue;
        // The span of bins only grows from here on, so a matrix that is already too large is
        // refused before the rest of the file is read.
        check_run_fits_in_memory(path, "bins", shape, static_cast<double>(largest - smallest) + 1.0);
        merge_records(records);
        // Doubling keeps sorts rare when few lines repeat: 800000 records left set the next merge
        // at 1600000, while 300000 left set it at 1048576 again.
        merge_at = std::max(fewest_records_merged, 2 * records.size());
    }
    // Comes before the matrix is built, so that input that broke off is not taken for a complete
    // list.
    fail_on_read_fault(reader, path);
    // With no line read, this and largest at 0 give a matrix of one empty bin; SIZE_MAX would make
    // the subtraction below wrap around.
    if (smallest == SIZE_MAX) smallest = 0;
    check_run_fits_in_memory(path, "bins", shape, static_cast<double>(largest - smallest) + 1.0);
    Contact_matrix matrix = make_contact_matrix(largest - smallest + 1);
    for (const Pair_record& record : records) {
        const std::size_t i = record.bin1 - smallest, j = record.bin2 - smallest;
        // Adds instead of assigning, because records stored since the last merge may still repeat
        // a pair. With smallest at 100, the pair 100 102 goes to cells (0, 2) and (2, 0).
        matrix.at(i, j) += record.count;
        // A diagonal cell is its own mirror and must get its count once.
        if (i != j) matrix.at(j, i) += record.count;
    }
    const std::string warning = leading_bins_warning(path, smallest);
    if (!warning.empty()) matrix.warnings.push_back(warning);
    return matrix;
}

Contact_matrix read_dense(Line_reader& reader, const std::string& path, const Run_shape& shape) {
    // The loops below use the number of rows as the number of columns too, so they need a square
    // result from here.
    const DistanceMatrix rows = read_matrix_rows(reader, path, &shape, Stray_tokens::refused);
    Contact_matrix matrix = make_contact_matrix(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        for (std::size_t j = 0; j < rows.size(); ++j) {
            // rows[j][i] may not be checked yet when it is averaged below, but it gets its own
            // turn before the matrix is returned. NaN is refused as well.
            if (!(rows[i][j] >= 0.0)) fail_with_file(path, on_line(i + 1, "holds a negative count"));
            // Halves that differ, say 4 and 6, both become 5.
            matrix.at(i, j) = 0.5 * (rows[i][j] + rows[j][i]);
        }
    }
    return matrix;
}

// Callers use the stream without a null check, which holds because a failed open ends the run
// here.
std::shared_ptr<Byte_stream> open_text(const std::string& path) {
    std::shared_ptr<Byte_stream> stream = open_input_stream(path);
    if (!stream) fail_with_file(path, "open error");
    return stream;
}

// Whether the input has exactly `lines` lines; a last line without its line feed counts when the
// head is the whole input.
bool has_line_count(const std::string& head, bool whole, std::size_t lines) {
    // Counts line feeds and stops once there are more than lines. For lines = 3, "a\nb\nc" ends in
    // the loop with seen at 2 and "a\nb\nc\n" ends after it with seen at 3; both count as three
    // lines. A head that is not the whole input gives false.
    std::size_t seen = 0;
    for (std::size_t at = 0; seen <= lines && at < head.size(); ++seen) {
        const std::size_t feed = head.find('\n', at);
        if (feed == std::string::npos) return whole && seen + 1 == lines;
        at = feed + 1;
    }
    return whole && seen == lines;
}

// The order of the tests matters: lines that name their form come first, then BG2 pixels, and only
// what is left is judged by how many numbers it holds.
Contact_text_form form_of_head(const std::string& head, bool whole) {
    const std::string first = head.substr(0, head.find('\n'));
    if (is_pairs_4dn_head(first)) return Contact_text_form::pairs_4dn;
    if (is_bg2_header(first)) return Contact_text_form::bg2;
    const Bg2_line_kind kind = bg2_line_kind(first);
    if (kind == Bg2_line_kind::named) return Contact_text_form::bg2;
    std::vector<double> numbers;
    scan_line(first, numbers);  // std::string keeps a NUL after its last character
    // "1 0 1000 1 1000 2000 5" holds seven numbers: in a file of exactly seven lines it is a
    // matrix row and falls through to dense, in a file of eight lines it is a BG2 pixel.
    if (kind == Bg2_line_kind::numbered && !has_line_count(head, whole, numbers.size()))
        return Contact_text_form::bg2;
    if (numbers.size() != pair_fields) return Contact_text_form::dense;
    return has_line_count(head, whole, lines_of_a_square_of_pairs) ? Contact_text_form::dense
                                                                   : Contact_text_form::pairs;
}

Contact_text_form form_of_stream(Byte_stream& stream) {
    const std::string head = stream.peek(head_bytes);
    // A head shorter than asked for means the input ended; one of full length is treated as cut
    // off.
    return form_of_head(head, head.size() < head_bytes);
}

}  // namespace

Contact_text_form detect_contact_text_form(const std::string& path) {
    // A regular file is closed again here; a pipe's stream stays in open_input_stream's table with
    // its peeked head still to be read.
    return form_of_stream(*open_text(path));
}

std::int64_t contact_text_bin_size(const std::string& path) {
    const std::shared_ptr<Byte_stream> stream = open_text(path);
    if (form_of_stream(*stream) != Contact_text_form::bg2) return 0;
    // Nothing was read in between, so this peek gives the same head the form was told from.
    return bg2_bin_size(stream->peek(head_bytes));
}

Contact_matrix read_contact_text(const std::string& path, const Genome_region& region, const Run_shape& shape,
                                 std::int64_t pairs_bin_size) {
    return read_within_memory(path, [&] {
        const std::shared_ptr<Byte_stream> stream = open_text(path);
        const Contact_text_form form = form_of_stream(*stream);
        const bool names_chromosomes = form == Contact_text_form::bg2 || form == Contact_text_form::pairs_4dn;
        if (!names_chromosomes && !region.chrom.empty())
            fail_with_file(path,
                           "is a text contact matrix; -chrom selects a chromosome of a cooler file only");
        // Must come before the reader takes lines from the stream, as peek shows only bytes still
        // to come.
        const std::int64_t bin_size =
            form == Contact_text_form::bg2 ? bg2_bin_size(stream->peek(head_bytes)) : 0;
        Line_reader reader;
        reader.open(stream);
        // Only this reader gets the bin size found in the head; 4DN pairs are counted in the
        // caller's pairs_bin_size, and the other two forms use neither.
        if (form == Contact_text_form::bg2) return read_bg2(reader, path, region, bin_size, shape);
        if (form == Contact_text_form::pairs_4dn)
            return read_pairs_4dn(reader, path, region, pairs_bin_size, shape);
        return form == Contact_text_form::pairs ? read_pairs(reader, path, shape)
                                                : read_dense(reader, path, shape);
    });
}
