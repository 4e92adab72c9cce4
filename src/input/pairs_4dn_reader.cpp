/*
 * Turns a text of read pairs into a contact matrix by handing read_binned_text two callbacks that
 * share one header. The skip callback takes the lines starting with "#" and stores column places
 * and chromosome lengths from them; the parse callback turns another line into a pixel of count
 * one, using what is stored by then. A header line therefore affects only the pairs parsed after
 * it.
 */
#include "chromlat/input/pairs_4dn_reader.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <vector>

#include "chromlat/input/bg2_reader.h"
#include "chromlat/messages/fatal.h"

namespace {

// Matched as a prefix, so a first line ending in "v1.0" passes too.
constexpr std::string_view format_line = "## pairs format v1";
constexpr std::string_view columns_key = "#columns:";
constexpr std::string_view chromsize_key = "#chromsize:";

// Where the fields a contact needs stand on a line, from the "#columns:" line; the format's
// order when the file gives none.
struct Pair_columns {
    // Zero-based field indexes; field 0 is the read's ID.
    std::size_t chr1 = 1, pos1 = 2, chr2 = 3, pos2 = 4;
    std::size_t needed = 5;  // fields a line must have
};

struct Pairs_header {
    Pair_columns columns;
    // The transparent std::less<> lets length_of look up a string_view without building a string.
    std::map<std::string, std::int64_t, std::less<>> lengths;  // from "#chromsize:" lines
};

bool begins_with(std::string_view text, std::string_view head) { return text.substr(0, head.size()) == head; }

void read_columns(std::string_view line, Pairs_header& header, const std::string& path) {
    const std::vector<std::string_view> names = split_text_fields(line.substr(columns_key.size()));
    const auto where = [&](std::string_view name) {
        const auto found = std::find(names.begin(), names.end(), name);
        if (found == names.end())
            fail_with_file(path,
                           "is a 4DN pairs file whose #columns line has no column " + std::string(name));
        // The key is cut off before splitting, so an index among the names is also the index of
        // the field on a pair line: in "#columns: readID chr1 pos1" chr1 gives 1.
        return static_cast<std::size_t>(found - names.begin());
    };
    header.columns = Pair_columns{where("chr1"), where("pos1"), where("chr2"), where("pos2"), 0};
    // One more than the largest index: columns at 1, 2, 5 and 6 need 7 fields.
    header.columns.needed =
        1 + std::max({header.columns.chr1, header.columns.pos1, header.columns.chr2, header.columns.pos2});
}

void read_chromsize(std::string_view line, Pairs_header& header) {
    const std::vector<std::string_view> fields = split_text_fields(line.substr(chromsize_key.size()));
    std::int64_t length = 0;
    // A line that is not a name and a positive whole number is passed over, and that chromosome's
    // bins stay uncut.
    if (fields.size() != 2) return;
    const auto [end, error] = std::from_chars(fields[1].data(), fields[1].data() + fields[1].size(), length);
    if (error == std::errc() && end == fields[1].data() + fields[1].size() && length > 0)
        header.lengths[std::string(fields[0])] = length;
}

// The bin of a 1-based position: its start and its end, cut at the chromosome's end when the
// header gives its length.
bool bin_of(std::string_view text, std::int64_t bin_size, std::int64_t length, std::int64_t& start,
            std::int64_t& end) {
    std::int64_t position = 0;
    const auto [stop, error] = std::from_chars(text.data(), text.data() + text.size(), position);
    if (error != std::errc() || stop != text.data() + text.size() || position < 1) return false;
    // Subtracting 1 first puts position 10000 in the bin 0 to 10000 and position 10001 in the
    // next, for bins of 10000.
    start = (position - 1) / bin_size * bin_size;
    end = start + bin_size;
    // With length 25000, position 24000 gets the bin 20000 to 25000. A position past the length,
    // such as 31000, gets 30000 to 30001, so the end always stays above the start.
    if (length > 0) end = std::min(end, std::max(length, start + 1));
    return true;
}

// Returns 0 for an unlisted chromosome, which bin_of takes as no length to cut at.
std::int64_t length_of(const Pairs_header& header, std::string_view chrom) {
    const auto found = header.lengths.find(chrom);
    return found == header.lengths.end() ? 0 : found->second;
}

}  // namespace

bool is_pairs_4dn_head(std::string_view first_line) { return begins_with(first_line, format_line); }

Contact_matrix read_pairs_4dn(Line_reader& reader, const std::string& path, const Genome_region& region,
                              std::int64_t bin_size, const Run_shape& shape) {
    // Must come before any pair is parsed, since bin_of divides by the bin size.
    if (bin_size <= 0)
        fail_with_file(path,
                       "is a 4DN pairs file of read pairs, which names no bins: give the bin size to count "
                       "them in with -res MB (-res 0.01 for bins of 10 kb)");
    // Both callbacks hold this by reference, so it has to outlive the read.
    Pairs_header header;
    Text_pixel_form form;
    form.skip = [&](std::string_view line, std::size_t) {
        if (!begins_with(line, "#")) return false;
        if (begins_with(line, columns_key)) read_columns(line, header, path);
        if (begins_with(line, chromsize_key)) read_chromsize(line, header);
        return true;
    };
    form.parse = [&](std::string_view line, Text_pixel& pixel) {
        const std::vector<std::string_view> fields = split_text_fields(line);
        const Pair_columns& at = header.columns;
        // Further columns, such as strands, are allowed and ignored.
        if (fields.size() < at.needed) return false;
        pixel.chrom1 = fields[at.chr1];
        pixel.chrom2 = fields[at.chr2];
        pixel.count = 1.0;
        return bin_of(fields[at.pos1], bin_size, length_of(header, pixel.chrom1), pixel.start1, pixel.end1) &&
               bin_of(fields[at.pos2], bin_size, length_of(header, pixel.chrom2), pixel.start2, pixel.end2);
    };
    form.grammar = "is not a read pair of the 4DN pairs format: readID chr1 pos1 chr2 pos2 strand1 strand2";
    return read_binned_text(reader, path, region, bin_size, form, shape);
}
