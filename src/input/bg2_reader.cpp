/*
 * Turns text lines of binned contacts into a dense symmetric matrix for one chromosome or a range
 * of it. One pass over the lines keeps the wanted pixels as a sparse list and notes how far the
 * chromosome reaches; only then is the matrix size known, checked and allocated, and the list
 * added in. The line format comes in as a form with a skip test and a parser, so the reading
 * itself does not depend on BG2. The bin size must be known beforehand, and for BG2 it can be
 * worked out from the head of the file.
 */
#include "chromlat/input/bg2_reader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

#include "chromlat/input/memory_fit.h"
#include "chromlat/messages/fatal.h"
#include "chromlat/messages/printable_names.h"

namespace {

// The carriage return counts as a blank, so lines ending in CR LF leave none on their last field.
constexpr std::string_view field_blanks = " \t\r";
constexpr std::string_view header_names[] = {"chrom1", "start1", "end1",  "chrom2",
                                             "start2", "end2",   "count", "balanced"};

}  // namespace

// The fields are views into line and last only as long as its text does. A run of blanks separates
// once, so no field is empty: two tabs between a and b still give two fields.
std::vector<std::string_view> split_text_fields(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t at = line.find_first_not_of(field_blanks);
    while (at != std::string_view::npos) {
        // With no blank after the last field the search gives npos, which is cut to the line's
        // end; the next search then finds nothing and ends the loop.
        const std::size_t end = std::min(line.find_first_of(field_blanks, at), line.size());
        fields.push_back(line.substr(at, end - at));
        at = line.find_first_not_of(field_blanks, end);
    }
    return fields;
}

namespace {

// The whole field must be digits: the end check refuses 100x, and a number too large for 64 bits
// comes back as an error. On false, value may still have been changed, so it must not be used.
bool read_position(std::string_view text, std::int64_t& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && value >= 0;
}

bool begins_like_a_number(std::string_view text) {
    return !text.empty() && std::string_view("0123456789+-.").find(text.front()) != std::string_view::npos;
}

// The pixel of a line; false when the line is none.
bool parse_pixel(std::string_view line, Text_pixel& pixel) {
    // An eighth field is allowed but not read; the count is taken from the seventh.
    const std::vector<std::string_view> fields = split_text_fields(line);
    if (fields.size() != bg2_fields && fields.size() != bg2_fields_balanced) return false;
    pixel.chrom1 = fields[0];
    pixel.chrom2 = fields[3];
    if (pixel.chrom1.empty() || pixel.chrom2.empty()) return false;
    if (!read_position(fields[1], pixel.start1) || !read_position(fields[2], pixel.end1) ||
        !read_position(fields[4], pixel.start2) || !read_position(fields[5], pixel.end2))
        return false;
    const auto [end, error] =
        std::from_chars(fields[6].data(), fields[6].data() + fields[6].size(), pixel.count);
    // An empty bin, whose end is not past its start, makes the line no pixel. A negative count
    // passes here and is refused by read_selection with a message of its own.
    return error == std::errc() && end == fields[6].data() + fields[6].size() && pixel.end1 > pixel.start1 &&
           pixel.end2 > pixel.start2;
}

std::string on_line(std::size_t line, const std::string& text) {
    return "line " + std::to_string(line) + " " + text;
}

// What reading keeps of the selected chromosome: its pixels by bin index.
struct Bg2_selection {
    // The name asked for, or else that of the first pixel with both ends in one chromosome.
    std::string chrom;
    std::vector<std::string> names;  // every chromosome named, in the order of first mention
    bool several = false;            // pixels within more than one chromosome, and no -chrom
    std::int64_t last_index = -1;    // the last bin of the chromosome any pixel names
    std::int64_t last_end = 0;       // and where it ends
    struct Pixel {
        // Counted from the start of the chromosome, not of the region; read_binned_text subtracts
        // the first bin.
        std::int64_t bin1, bin2;
        double count;
    };
    std::vector<Pixel> pixels;
};

void note_name(Bg2_selection& selection, std::string_view name) {
    if (std::find(selection.names.begin(), selection.names.end(), name) == selection.names.end())
        selection.names.emplace_back(name);
}

std::int64_t bin_index(const std::string& path, std::size_t line, std::int64_t start, std::int64_t end,
                       std::int64_t bin_size) {
    // A bin may be shorter than bin_size, as the last one of a chromosome often is, but not
    // longer, and it must start on a multiple. With bins of 500000, 1000000-1200000 is bin 2,
    // while 1000000-1600000 and 250000-500000 fail. bin_size must not be 0.
    if (start % bin_size != 0 || end - start > bin_size)
        fail_with_file(
            path, on_line(line, "names the bin " + std::to_string(start) + "-" + std::to_string(end) +
                                    ", which is not one of the file's bins of " + std::to_string(bin_size) +
                                    " bp"));
    return start / bin_size;
}

void keep_pixel(Bg2_selection& selection, const Text_pixel& pixel, const Genome_region& region,
                const std::string& path, std::size_t line, std::int64_t bin_size) {
    const std::int64_t bin1 = bin_index(path, line, pixel.start1, pixel.end1, bin_size);
    const std::int64_t bin2 = bin_index(path, line, pixel.start2, pixel.end2, bin_size);
    // The reach of the chromosome is noted before the region is applied, so that last_index and
    // last_end also count bins outside the region.
    for (const auto& [index, end] : {std::pair{bin1, pixel.end1}, std::pair{bin2, pixel.end2}}) {
        // last_index is raised last because both tests need its old value: a farther bin replaces
        // last_end, and the same bin named again keeps the larger end.
        if (index > selection.last_index) selection.last_end = end;
        if (index == selection.last_index) selection.last_end = std::max(selection.last_end, end);
        selection.last_index = std::max(selection.last_index, index);
    }
    // Both ranges are half-open. For a region 1000-2000, the bin 1000-1500 is inside, but 500-1000
    // and 2000-2500 only touch it and are not.
    const auto inside = [&](std::int64_t start, std::int64_t end) {
        return !region.ranged || (end > region.start && start < region.end);
    };
    if (inside(pixel.start1, pixel.end1) && inside(pixel.start2, pixel.end2))
        selection.pixels.push_back({bin1, bin2, pixel.count});
}

Bg2_selection read_selection(Line_reader& reader, const std::string& path, const Genome_region& region,
                             std::int64_t bin_size, const Text_pixel_form& form) {
    Bg2_selection selection;
    selection.chrom = region.chrom;
    std::string_view line;
    Text_pixel pixel;
    // Skipped lines are counted too, so that messages give the line's number in the file.
    for (std::size_t number = 1; reader.next_line(line); ++number) {
        if (form.skip && form.skip(line, number)) continue;
        if (!form.parse(line, pixel)) fail_with_file(path, on_line(number, form.grammar));
        // The negated comparison also catches a count that is not a number; infinity needs the
        // second test.
        if (!(pixel.count >= 0.0) || !std::isfinite(pixel.count))
            fail_with_file(path, on_line(number, "holds a count that is negative or not a finite number"));
        // Names are noted before any pixel is dropped, so that the messages can list every
        // chromosome, including those seen only in contacts between two.
        note_name(selection, pixel.chrom1);
        note_name(selection, pixel.chrom2);
        if (pixel.chrom1 != pixel.chrom2) continue;
        if (selection.chrom.empty()) selection.chrom = std::string(pixel.chrom1);
        if (pixel.chrom1 != selection.chrom) {
            selection.several = selection.several || region.chrom.empty();
            continue;
        }
        // Once several is set the file will be refused, so pixels are no longer stored; reading
        // goes on to gather the remaining names.
        if (!selection.several) keep_pixel(selection, pixel, region, path, number, bin_size);
    }
    fail_on_read_fault(reader, path);
    return selection;
}

}  // namespace

// The first chromosome's name decides the kind: a pixel line starting with 1 is numbered, one
// starting with chr1 is named.
Bg2_line_kind bg2_line_kind(std::string_view line) {
    Text_pixel pixel;
    if (!parse_pixel(line, pixel)) return Bg2_line_kind::none;
    return begins_like_a_number(pixel.chrom1) ? Bg2_line_kind::numbered : Bg2_line_kind::named;
}

bool is_bg2_header(std::string_view line) {
    const std::vector<std::string_view> fields = split_text_fields(line);
    if (fields.size() != bg2_fields && fields.size() != bg2_fields_balanced) return false;
    // A header without the balanced column is compared with the leading names alone.
    for (std::size_t k = 0; k < fields.size(); ++k)
        if (fields[k] != header_names[k]) return false;
    return true;
}

Text_pixel_form bg2_form() {
    // A header is passed over on the first line only; further down it reaches the parser, which
    // fails on start1 as a position.
    return Text_pixel_form{
        [](std::string_view line, std::size_t number) { return number == 1 && is_bg2_header(line); },
        parse_pixel, "is not a BG2 pixel: chrom1 start1 end1 chrom2 start2 end2 count"};
}

// Takes the widest bin because the last one of a chromosome can be shorter: widths 500000 and
// 210000 give 500000. Lines that are no pixel are passed over, and a head without any gives 0,
// which read_bg2 refuses.
std::int64_t bg2_bin_size(std::string_view head) {
    std::int64_t widest = 0;
    Text_pixel pixel;
    for (std::size_t begin = 0; begin < head.size();) {
        // A last line cut short cannot widen a bin: a cut position leaves fewer than seven fields.
        const std::size_t feed = std::min(head.find('\n', begin), head.size());
        if (parse_pixel(head.substr(begin, feed - begin), pixel))
            widest = std::max({widest, pixel.end1 - pixel.start1, pixel.end2 - pixel.start2});
        begin = feed + 1;
    }
    return widest;
}

Contact_matrix read_bg2(Line_reader& reader, const std::string& path, const Genome_region& region,
                        std::int64_t bin_size, const Run_shape& shape) {
    if (bin_size <= 0) fail_with_file(path, "holds no BG2 pixel at its head to tell its bin size");
    return read_binned_text(reader, path, region, bin_size, bg2_form(), shape);
}

// A selection of no bin would reach the bead count checks as "0 bins"; what left it empty is told.
void check_selection_has_bins(const std::string& path, const Genome_region& region,
                              const Bg2_selection& selection, std::int64_t bin_size, std::int64_t count) {
    // A negative last_index means that no pixel within the chromosome was met at all, in the
    // region or outside it.
    if (selection.last_index < 0 && region.chrom.empty()) {
        fail_with_file(path, "holds no contact within one chromosome, only contacts between two (of " +
                                 joined_names(selection.names) +
                                 "); a structure is made from the contacts within its chromosome");
    }
    if (selection.last_index < 0) {
        fail_with_file(path, "holds no contact within " + shown_name(region.chrom) +
                                 ", only contacts between it and other chromosomes");
    }
    // From here on the chromosome has bins, but the region lies past the last of them.
    if (count > 0) return;
    const std::string asked = region.open_end ? shown_name(region.chrom) + ":" + std::to_string(region.start)
                                              : region_text(region, selection.last_end);
    fail_with_file(path, "the region " + asked + " holds no bin of the file: its bins of " +
                             shown_name(selection.chrom) + " end at " + std::to_string(selection.last_end) +
                             " (bins of " + std::to_string(bin_size) + " bp)");
}

Contact_matrix read_binned_text(Line_reader& reader, const std::string& path, const Genome_region& region,
                                std::int64_t bin_size, const Text_pixel_form& form, const Run_shape& shape) {
    const Bg2_selection selection = read_selection(reader, path, region, bin_size, form);
    // Comes first because such a selection is incomplete: its pixels stopped being kept at the
    // second chromosome.
    if (selection.several) {
        fail_with_file(path, "holds " + std::to_string(selection.names.size()) + " chromosomes (" +
                                 joined_names(selection.names) +
                                 "); choose one with -chrom NAME or -chrom NAME:START-END");
    }
    if (!region.chrom.empty() &&
        std::find(selection.names.begin(), selection.names.end(), region.chrom) == selection.names.end())
        fail_with_file(path, "has no chromosome " + shown_name(region.chrom) + "; its chromosomes are " +
                                 joined_names(selection.names));
    // The region's end is exclusive, hence the 1 taken off below. With bins of 500000, the region
    // 1200000-2000000 starts in bin 2 and ends in bin 1999999 / 500000 = 3, so count is 2.
    const std::int64_t first = region.ranged ? region.start / bin_size : 0;
    std::int64_t last = selection.last_index;
    if (region.ranged) last = std::min(last, (region.end - 1) / bin_size);
    // A region past the last bin makes last smaller than first; the count is held at 0 so that the
    // check below can report it.
    const std::int64_t count = std::max<std::int64_t>(last - first + 1, 0);
    check_selection_has_bins(path, region, selection, bin_size, count);
    // Must come before the matrix is made, whose size grows with the square of count.
    check_run_fits_in_memory(path, "bins", shape, static_cast<double>(count));
    Contact_matrix matrix = make_contact_matrix(static_cast<std::size_t>(count));
    for (std::int64_t k = 0; k < count; ++k) {
        const std::int64_t index = first + k;
        // The chromosome's last bin keeps the end read from the file, which may fall short of a
        // full bin.
        const std::int64_t end = index == selection.last_index ? selection.last_end : (index + 1) * bin_size;
        matrix.bins.push_back(Genome_bin{selection.chrom, index * bin_size, end});
    }
    for (const auto& pixel : selection.pixels) {
        // Keeps the subtractions below from going negative, which as unsigned indices would point
        // far outside the matrix.
        if (pixel.bin1 < first || pixel.bin2 < first || pixel.bin1 > last || pixel.bin2 > last) continue;
        const auto i = static_cast<std::size_t>(pixel.bin1 - first),
                   j = static_cast<std::size_t>(pixel.bin2 - first);
        matrix.at(i, j) += pixel.count;
        // With first = 5, a pixel of bins 7 and 9 is added at (2, 4) and (4, 2); one on the
        // diagonal has a single cell and must be added once.
        if (i != j) matrix.at(j, i) += pixel.count;
    }
    return matrix;
}
