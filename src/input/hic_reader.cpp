/*
 * Turns the contacts of one chromosome, or of a region of it, into a symmetric Contact_matrix at
 * one bin size. read_hic leads the way: the header gives resolutions and chromosomes, the footer
 * maps chromosome pairs to matrices, a matrix lists its blocks, and each inflated block hands its
 * records to a callback that filters and adds them. Fields follow one another without tags, so
 * even a read whose value is dropped must stay in its place. Format versions 8 and 9 share the
 * code and differ in field widths and a few extra fields, chosen by wide.
 */
#include "chromlat/input/hic_reader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>

#include "chromlat/input/cooler_reader.h"
#include "chromlat/input/hic_bytes.h"
#include "chromlat/messages/fatal.h"
#include "chromlat/messages/printable_names.h"

namespace {

// The NUL is part of the signature: is_hic_input compares all four bytes, while read_header reads
// the same bytes as a NUL-ended string.
constexpr char hic_magic[] = "HIC";  // with its terminating NUL
constexpr std::size_t hic_magic_size = 4;
constexpr int oldest_version = 8;
constexpr int newest_version = 9;
constexpr char whole_genome_name[] = "ALL";  // Juicer's summary of the whole genome, chromosome 0
constexpr char base_pair_unit[] = "BP";
const std::string resolutions_group = "/resolutions/";
constexpr std::int64_t block_entry_bytes = 4 + 8 + 4;
constexpr std::int16_t no_short_value = -32768;  // a dense block's empty cell
constexpr int list_of_rows = 1;
constexpr int dense_block = 2;

// A chromosome's place in the list is its index in the file, which the matrix keys and the
// normalization index refer to. Dropping "ALL" from this list would shift those indexes, so it is
// filtered out only where names are shown or looked up.
struct Hic_header {
    int version = 0;
    std::int64_t footer_position = 0;
    std::string genome;
    std::int64_t norm_index_position = -1;  // version 9 only
    std::int64_t norm_index_length = -1;
    std::vector<Hic_chromosome> chromosomes;  // by index, "ALL" included
    std::vector<std::int64_t> resolutions;
};

// Tells whether the version 9 layout applies. Wide does not mean that every field grows: lengths
// and some counts go from 4 to 8 bytes, but expected values and normalization values go from 8
// down to 4.
bool wide(const Hic_header& header) { return header.version >= newest_version; }

void read_chromosomes(Hic_cursor& cursor, Hic_header& header) {
    const std::int64_t length_bytes = wide(header) ? 8 : 4;
    // The smallest entry is an empty name's NUL and the length, 5 bytes in version 8 and 9 in
    // version 9. With 90 bytes left, a version 8 count above 18 is refused before the loop starts.
    const std::int64_t count = read_count(cursor, false, 1 + length_bytes, "chromosomes");
    for (std::int64_t k = 0; k < count; ++k) {
        Hic_chromosome chromosome;
        chromosome.name = read_string(cursor);
        chromosome.length = wide(header) ? read_i64(cursor) : read_i32(cursor);
        if (chromosome.length < 0)
            fail_hic_corrupt(*cursor.file, "chromosome " + printable_name(chromosome.name) +
                                               " has the length " + std::to_string(chromosome.length));
        header.chromosomes.push_back(std::move(chromosome));
    }
}

Hic_header read_header(const Hic_file& file) {
    Hic_cursor cursor = hic_cursor_at(file, 0, to_the_end, "the header");
    if (read_string(cursor) != hic_magic)
        fail_with_file(file.path, "is not a .hic file: it does not begin with HIC");
    Hic_header header;
    // The version comes before everything whose width depends on it, and an unknown one is refused
    // here, before a wrong layout could be read as numbers.
    header.version = read_i32(cursor);
    if (header.version < oldest_version || header.version > newest_version)
        fail_with_file(file.path, "is a .hic file of format version " + std::to_string(header.version) +
                                      "; chromlat reads versions 8 and 9");
    header.footer_position = read_i64(cursor);
    header.genome = read_string(cursor);
    if (wide(header)) {
        header.norm_index_position = read_i64(cursor);
        header.norm_index_length = read_i64(cursor);
    }
    // An attribute is a key and a value, two strings of at least a NUL each. They are not kept,
    // but must be read through, because only their ends tell where the chromosomes begin.
    const std::int64_t attributes = read_count(cursor, false, 2, "attributes");
    for (std::int64_t k = 0; k < 2 * attributes; ++k) read_string(cursor);
    read_chromosomes(cursor, header);
    const std::int64_t resolutions = read_count(cursor, false, 4, "resolutions");
    for (std::int64_t k = 0; k < resolutions; ++k) {
        const std::int32_t bin_size = read_i32(cursor);
        // select_bins divides by the bin size, so zero must not get through.
        if (bin_size <= 0) fail_hic_corrupt(file, "a resolution of " + std::to_string(bin_size) + " bp");
        header.resolutions.push_back(bin_size);
    }
    return header;
}

std::string resolution_list(const Hic_header& header) {
    std::string list;
    for (const std::int64_t size : header.resolutions)
        list += (list.empty() ? "" : ", ") + std::to_string(size);
    return list;
}

// The bin size a URI's group names ("/resolutions/N"), or the file's only one.
std::int64_t choose_resolution(const Hic_header& header, const std::string& path, const std::string& group) {
    // Without a group the choice must be unambiguous: one resolution is taken, none or several end
    // the process.
    if (group.empty()) {
        if (header.resolutions.size() == 1) return header.resolutions[0];
        if (header.resolutions.empty()) fail_with_file(path, "holds no base-pair resolution");
        fail_with_file(path, "holds several resolutions; name one as " + path +
                                 "::/resolutions/N, N one of " + resolution_list(header));
    }
    // The leading slash is optional: "resolutions/5000" and "/resolutions/5000" both leave the
    // digits "5000". A group of another form leaves no digits and matches nothing.
    const std::string named = group.front() == '/' ? group : "/" + group;
    const std::string digits = named.substr(0, resolutions_group.size()) == resolutions_group
                                   ? named.substr(resolutions_group.size())
                                   : "";
    // Sizes are compared as text, so "05000" or "5k" does not match 5000.
    for (const std::int64_t size : header.resolutions)
        if (!digits.empty() && digits == std::to_string(size)) return size;
    fail_with_file(path, "has no resolution " + printable_name(group) + "; name one as " + path +
                             "::/resolutions/N, N one of " + resolution_list(header));
}

struct Matrix_entry {
    std::int64_t position = 0;
    std::int64_t size = 0;
};

struct Hic_footer {
    std::map<std::string, Matrix_entry> matrices;  // by "i_j", the chromosomes' indexes
    std::int64_t after_expected = 0;               // where the normalized expected values begin
};

// Reads the master index, which says where each pair of chromosomes has its matrix, and works out
// where the part after the expected values starts. The expected values themselves are not read.
Hic_footer read_footer(const Hic_file& file, const Hic_header& header) {
    Hic_cursor cursor = hic_cursor_at(file, header.footer_position, to_the_end, "the footer");
    const std::int64_t expected_bytes = wide(header) ? read_i64(cursor) : read_i32(cursor);
    Hic_footer footer;
    // The length counts from just after its own field and so spans the master index too. For a
    // footer at 1000 with a length of 500 this gives 1504 in version 8, where the field takes 4
    // bytes, and 1508 in version 9, where it takes 8.
    footer.after_expected = cursor.offset + expected_bytes;
    if (expected_bytes < 0 || expected_bytes > file.size - cursor.offset)
        fail_hic_corrupt(file, "the footer's expected values pass the end of the file");
    cursor.what = "the master index";
    const std::int64_t entries = read_count(cursor, false, 2 + 8 + 4, "matrices");
    for (std::int64_t k = 0; k < entries; ++k) {
        std::string key = read_string(cursor);
        Matrix_entry entry;
        entry.position = read_i64(cursor);
        entry.size = read_i32(cursor);
        // If a key occurs twice, the later entry replaces the earlier one.
        footer.matrices[std::move(key)] = entry;
    }
    return footer;
}

struct Block_entry {
    std::int64_t position = 0;
    std::int64_t size = 0;
};

// The blocks of a chromosome's matrix at bin_size; none when the matrix has no such resolution.
std::vector<Block_entry> read_block_index(const Hic_file& file, const Matrix_entry& entry,
                                          std::int64_t bin_size, const std::string& what) {
    // The cursor is confined to the matrix's own header, so a bad count inside it cannot lead into
    // other parts of the file. The two numbers passed over next are not needed, as the matrix was
    // already found by its key.
    Hic_cursor cursor = hic_cursor_at(file, entry.position, entry.size, what);
    read_i32(cursor);
    read_i32(cursor);
    const std::int64_t resolutions = read_count(cursor, false, 1, "resolutions");
    // The records of the resolutions differ in length, since each carries its own block list.
    // There is no way to jump to the wanted one, so the loop walks through those before it.
    for (std::int64_t k = 0; k < resolutions; ++k) {
        const std::string unit = read_string(cursor);
        skip_bytes(cursor, 1, 4 + 4 + 4 + 4 + 4);  // index, sum, occupied cells, percentiles
        const std::int32_t size = read_i32(cursor);
        skip_bytes(cursor, 1, 4 + 4);  // block bin and column counts
        const std::int64_t blocks = read_count(cursor, false, block_entry_bytes, "blocks");
        // The unit is tested along with the size, because a resolution in another unit could have
        // the same number.
        if (unit != base_pair_unit || size != bin_size) {
            skip_bytes(cursor, blocks, block_entry_bytes);
            continue;
        }
        std::vector<Block_entry> index;
        for (std::int64_t b = 0; b < blocks; ++b) {
            // The block's number is dropped: every block of the matrix gets read, so none is
            // looked up by number.
            read_i32(cursor);
            Block_entry block;
            block.position = read_i64(cursor);
            block.size = read_i32(cursor);
            index.push_back(block);
        }
        return index;
    }
    // The caller then finds no blocks and adds no records; this is not treated as an error.
    return {};
}

using Record_visit = std::function<void(std::int64_t x, std::int64_t y, double value)>;

// How a block's records are stored. x0 and y0 are the bins that the positions inside the block
// count from. int_x and int_y choose 32-bit over 16-bit positions and stay false for version 8,
// which has no such flags.
struct Block_layout {
    std::int64_t x0 = 0, y0 = 0;
    bool float_values = false, int_x = false, int_y = false;
};

double read_value(Hic_cursor& cursor, const Block_layout& layout) {
    return layout.float_values ? static_cast<double>(read_f32(cursor))
                               : static_cast<double>(read_i16(cursor));
}

// Reads a block stored as rows: a row gives its y once, then its number of records, then an x and
// a value for each. With x0 = 200 and y0 = 100, a row at 3 holding a record at 5 is visited as
// (205, 103). The counts need no check of their own, since a count too large runs into the end of
// the inflated bytes and is refused there.
void read_rows(Hic_cursor& cursor, const Block_layout& layout, const Record_visit& visit) {
    const auto read_y = [&] { return layout.int_y ? read_i32(cursor) : read_i16(cursor); };
    const auto read_x = [&] { return layout.int_x ? read_i32(cursor) : read_i16(cursor); };
    // The number of rows has the width of a y, and the number of records in a row that of an x, so
    // the two readers must not be swapped.
    const std::int64_t rows = read_y();
    for (std::int64_t r = 0; r < rows; ++r) {
        const std::int64_t y = layout.y0 + read_y();
        const std::int64_t records = read_x();
        for (std::int64_t k = 0; k < records; ++k) {
            // x is read in a statement of its own because C++ leaves the order of evaluating call
            // arguments open, and the value follows x in the bytes.
            const std::int64_t x = layout.x0 + read_x();
            visit(x, y, read_value(cursor, layout));
        }
    }
}

// Reads a block stored as a full rectangle, row by row, where a cell's place alone gives its bins.
// With a width of 5, cell 12 lies at x0 + 2, y0 + 2.
void read_dense(Hic_cursor& cursor, const Block_layout& layout, const Record_visit& visit) {
    const std::int64_t values = read_count(cursor, false, layout.float_values ? 4 : 2, "values");
    const std::int64_t width = read_i16(cursor);
    // The width divides below, so it must be positive as soon as there is a cell to place.
    if (width <= 0 && values > 0)
        fail_hic_corrupt(*cursor.file, cursor.what + " is dense and " + std::to_string(width) + " wide");
    for (std::int64_t k = 0; k < values; ++k) {
        const double value = read_value(cursor, layout);
        // Empty cells are NaN among floats and the lowest short among shorts. The short marker is
        // not tried on float blocks, where -32768 goes on to the visitor like any other value.
        if (std::isnan(value) || (!layout.float_values && value == no_short_value)) continue;
        visit(layout.x0 + k % width, layout.y0 + k / width, value);
    }
}

// Inflates one block, reads its layout and passes its records on with bins counted from the
// chromosome's start. The order of the flags is fixed by the format: value type, then the two
// position widths in version 9 only, then the representation.
void read_block(const Hic_file& file, const Hic_header& header, const Block_entry& block,
                const std::string& what, const Record_visit& visit) {
    const std::vector<unsigned char> bytes = inflate_hic_block(file, block.position, block.size, what);
    Hic_cursor cursor = hic_cursor_over(file, bytes, what);
    read_i32(cursor);  // the records, counted again by the rows
    Block_layout layout;
    layout.x0 = read_i32(cursor);
    layout.y0 = read_i32(cursor);
    layout.float_values = read_i8(cursor) == 1;
    if (wide(header)) {
        layout.int_x = read_i8(cursor) == 1;
        layout.int_y = read_i8(cursor) == 1;
    }
    const int representation = read_i8(cursor);
    if (representation == list_of_rows) return read_rows(cursor, layout, visit);
    if (representation == dense_block) return read_dense(cursor, layout, visit);
    fail_hic_corrupt(file, what + " has the unknown representation " + std::to_string(representation));
}

// One vector of the normalization index. Type, chromosome index, unit and bin size together say
// what it applies to; position and bytes say where its values lie.
struct Norm_entry {
    std::string type;
    std::int64_t chrom = 0;
    std::string unit;
    std::int64_t bin_size = 0;
    std::int64_t position = 0;
    std::int64_t bytes = 0;
};

// Moves the cursor over a part that carries no total length, so each vector has to be parsed to
// find where the normalization index after it begins. A vector's 1000 values take 8000 bytes in
// version 8 and 4000 in version 9; each scale factor adds a 4-byte number to its value.
void skip_normalized_expected(Hic_cursor& cursor, const Hic_header& header) {
    const std::int64_t value_bytes = wide(header) ? 4 : 8;
    const std::int64_t vectors = read_count(cursor, false, 3, "normalized expected value vectors");
    for (std::int64_t k = 0; k < vectors; ++k) {
        read_string(cursor);
        read_string(cursor);
        read_i32(cursor);
        const std::int64_t values = read_count(cursor, wide(header), value_bytes, "expected values");
        skip_bytes(cursor, values, value_bytes);
        const std::int64_t factors = read_count(cursor, false, 4 + value_bytes, "scale factors");
        skip_bytes(cursor, factors, 4 + value_bytes);
    }
}

// The normalization vectors the file indexes; none in a file that ends after its expected values.
std::vector<Norm_entry> read_norm_index(const Hic_file& file, const Hic_header& header,
                                        const Hic_footer& footer) {
    Hic_cursor cursor;
    // Version 9 can point straight at the index. With no positive position there, and for version
    // 8, the index is reached by reading on from the end of the expected values.
    if (wide(header) && header.norm_index_position > 0) {
        cursor = hic_cursor_at(file, header.norm_index_position, header.norm_index_length,
                               "the normalization vector index");
    } else {
        if (footer.after_expected >= file.size) return {};
        cursor = hic_cursor_at(file, footer.after_expected, to_the_end, "the normalized expected values");
        skip_normalized_expected(cursor, header);
        cursor.what = "the normalization vector index";
    }
    std::vector<Norm_entry> index;
    // 24 bytes is a lower bound for both versions; version 9 entries are 4 bytes longer because of
    // the wider length at their end.
    const std::int64_t vectors = read_count(cursor, false, 2 + 4 + 2 + 4 + 8 + 4, "normalization vectors");
    for (std::int64_t k = 0; k < vectors; ++k) {
        Norm_entry entry;
        entry.type = read_string(cursor);
        entry.chrom = read_i32(cursor);
        entry.unit = read_string(cursor);
        entry.bin_size = read_i32(cursor);
        entry.position = read_i64(cursor);
        entry.bytes = wide(header) ? read_i64(cursor) : read_i32(cursor);
        index.push_back(std::move(entry));
    }
    return index;
}

}  // namespace

namespace {

// An open file with what later steps need from its header. Cursors keep a pointer to file, so an
// Opened_hic must stay in place while one is in use.
struct Opened_hic {
    Hic_file file;
    Hic_header header;
    std::int64_t bin_size = 0;
};

// Fills opened in the order the parts depend on each other: the resolution can only be chosen once
// the header is read. The URI is split as for cooler files, and messages name just the file part.
void open_hic(Opened_hic& opened, const std::string& uri) {
    const Cooler_uri parts = split_cooler_uri(uri);
    open_hic_file(opened.file, parts.file);
    opened.header = read_header(opened.file);
    opened.bin_size = choose_resolution(opened.header, parts.file, parts.group);
}

std::vector<std::string> chromosome_names(const Hic_header& header) {
    std::vector<std::string> names;
    for (const Hic_chromosome& chromosome : header.chromosomes)
        if (chromosome.name != whole_genome_name) names.push_back(chromosome.name);
    return names;
}

// Returns the number of chromosomes, one past the last index, when the name is not found. "ALL"
// counts as not found, so the whole-genome summary cannot be selected.
std::size_t index_of(const Hic_header& header, const std::string& name) {
    for (std::size_t k = 0; k < header.chromosomes.size(); ++k)
        if (header.chromosomes[k].name == name && name != whole_genome_name) return k;
    return header.chromosomes.size();
}

// The chromosome -chrom names, as the file names it or with "chr" added or taken away, since
// Juicer's files name chromosomes both ways; a note says when the other name was used.
std::size_t find_chromosome(const Opened_hic& opened, const std::string& asked,
                            std::vector<std::string>& notes) {
    const Hic_header& header = opened.header;
    const std::vector<std::string> names = chromosome_names(header);
    // Without a name the choice is made only when a single chromosome is left after "ALL" is set
    // aside.
    if (asked.empty()) {
        if (names.size() == 1) return index_of(header, names[0]);
        fail_with_file(opened.file.path, "holds " + std::to_string(names.size()) + " chromosomes (" +
                                             joined_names(names) +
                                             "); choose one with -chrom NAME or -chrom NAME:START-END");
    }
    std::size_t found = index_of(header, asked);
    if (found < header.chromosomes.size()) return found;
    // "chr1" is tried as "1", and "1" as "chr1". The exact name was tried first, so a file holding
    // both forms gives the one asked for.
    const std::string other = asked.rfind("chr", 0) == 0 ? asked.substr(3) : "chr" + asked;
    found = index_of(header, other);
    if (found == header.chromosomes.size())
        fail_with_file(opened.file.path, "has no chromosome " + printable_name(asked) +
                                             "; its chromosomes are " + joined_names(names));
    notes.push_back("Note: " + file_message(opened.file.path, "has no chromosome " + printable_name(asked) +
                                                                  "; its chromosome " +
                                                                  printable_name(other) + " is read"));
    return found;
}

// The bins of the selection, [first, last] of the chromosome's bins.
struct Hic_selection {
    std::size_t chrom = 0;
    std::int64_t bins = 0;  // of the whole chromosome
    std::int64_t first = 0;
    std::int64_t last = -1;
};

// Finds the chromosome and turns the region's base pairs into bins, ending the process when the
// region does not fit or gives fewer than 2 bins.
Hic_selection select_bins(const Opened_hic& opened, const Genome_region& region,
                          std::vector<std::string>& notes) {
    Hic_selection selection;
    selection.chrom = find_chromosome(opened, region.chrom, notes);
    const Hic_chromosome& chromosome = opened.header.chromosomes[selection.chrom];
    const std::int64_t bin = opened.bin_size;
    // Rounds up, so a shorter last bin counts: a length of 1050 at bin size 100 gives 11 bins.
    selection.bins = chromosome.length / bin + (chromosome.length % bin != 0 ? 1 : 0);
    selection.last = selection.bins - 1;
    if (region.ranged) {
        const std::int64_t end = region_end(region, chromosome.length);
        if (region.start >= end || end > chromosome.length)
            fail_with_file(opened.file.path, "the region " + region_text(region, chromosome.length) +
                                                 " lies outside " + printable_name(chromosome.name) +
                                                 " (length " + std::to_string(chromosome.length) + ")");
        selection.first = region.start / bin;
        // The end is exclusive, hence the - 1. At bin size 100, [150, 300) gives bins 1 to 2;
        // without it, bin 3, which the region only touches, would be taken in as well.
        selection.last = (end - 1) / bin;
    }
    const std::int64_t count = selection.last - selection.first + 1;
    if (count < 2)
        fail_with_file(opened.file.path, "the selection of " + printable_name(chromosome.name) + " holds " +
                                             std::to_string(count) + " bin" + (count == 1 ? "" : "s") +
                                             "; a structure needs at least 2 beads");
    return selection;
}

// The key of a chromosome's contacts with itself, such as "3_3" for index 3.
std::string matrix_key(std::size_t chrom) { return std::to_string(chrom) + "_" + std::to_string(chrom); }

// Juicer writes some files with records a bin or two beyond a chromosome's end (hic2cool's test
// file has two); they are left out, and a warning counts them. Returns how many there were.
std::int64_t add_records(const Opened_hic& opened, const Hic_footer& footer, const Hic_selection& selection,
                         Contact_matrix& matrix) {
    const Hic_file& file = opened.file;
    const std::string& name = opened.header.chromosomes[selection.chrom].name;
    const auto entry = footer.matrices.find(matrix_key(selection.chrom));
    if (entry == footer.matrices.end()) return 0;  // no contacts within the chromosome
    const std::string what = "the matrix of " + printable_name(name);
    const std::vector<Block_entry> blocks = read_block_index(file, entry->second, opened.bin_size, what);
    std::int64_t beyond = 0;
    // The order of the tests decides what a bad record does. One beyond the chromosome is counted
    // and dropped before its value is looked at, while a bad value inside the chromosome ends the
    // process even when it lies outside the selected region.
    const auto visit = [&](std::int64_t x, std::int64_t y, double value) {
        if (x < 0 || y < 0)
            fail_hic_corrupt(file, what + " names the bins " + std::to_string(x) + ", " + std::to_string(y));
        if (x >= selection.bins || y >= selection.bins) {
            ++beyond;
            return;
        }
        // Written as a negated comparison so that NaN, for which every comparison is false, is
        // refused too.
        if (!(value >= 0.0) || !std::isfinite(value))
            fail_with_file(file.path, "holds a count that is negative or not a finite number at bins " +
                                          std::to_string(x) + ", " + std::to_string(y) + " of " +
                                          printable_name(name));
        if (x < selection.first || y < selection.first || x > selection.last || y > selection.last) return;
        const auto i = static_cast<std::size_t>(x - selection.first),
                   j = static_cast<std::size_t>(y - selection.first);
        // A record stands for both orders of its bins, so it is mirrored; on the diagonal that
        // would count it twice. With first = 10, a record (12, 10) of 5 adds 5 at (2, 0) and at
        // (0, 2). Records that name the same pair add up.
        matrix.at(i, j) += value;
        if (i != j) matrix.at(j, i) += value;
    };
    // All blocks are inflated whatever the region, so a small region takes as much reading as the
    // whole chromosome.
    for (const Block_entry& block : blocks)
        read_block(file, opened.header, block, "a block of " + what, visit);
    return beyond;
}

// The normalization vectors the file has for the chromosome at the bin size, by type.
std::vector<const Norm_entry*> vectors_for(const std::vector<Norm_entry>& index, std::size_t chrom,
                                           std::int64_t bin_size) {
    // The pointers lead into index, which must stay alive and unchanged while they are used.
    std::vector<const Norm_entry*> found;
    for (const Norm_entry& entry : index)
        if (entry.chrom == static_cast<std::int64_t>(chrom) && entry.unit == base_pair_unit &&
            entry.bin_size == bin_size)
            found.push_back(&entry);
    return found;
}

// Appends one weight for each selected bin, in bin order, so that weight k belongs to row k of the
// matrix.
void read_weights(const Opened_hic& opened, const Norm_entry& entry, const Hic_selection& selection,
                  Contact_matrix& matrix) {
    const bool v9 = wide(opened.header);
    const std::int64_t value_bytes = v9 ? 4 : 8;
    Hic_cursor cursor =
        hic_cursor_at(opened.file, entry.position, entry.bytes, "the " + entry.type + " vector");
    const std::int64_t values = read_count(cursor, v9, value_bytes, "values");
    // The vector only has to reach the last selected bin. It may be longer than the chromosome's
    // bins, and values after the selection are not read.
    if (values < selection.last + 1)
        fail_hic_corrupt(opened.file, "the " + entry.type + " vector of " +
                                          printable_name(opened.header.chromosomes[selection.chrom].name) +
                                          " holds " + std::to_string(values) + " values for " +
                                          std::to_string(selection.bins) + " bins");
    skip_bytes(cursor, selection.first, value_bytes);
    for (std::int64_t k = selection.first; k <= selection.last; ++k) {
        const double value = v9 ? static_cast<double>(read_f32(cursor)) : read_f64(cursor);
        // Juicer's vectors divide the counts while cooler's weights multiply them, so the inverse
        // is stored: 4 becomes 0.25. Zero, negative and non-finite values have no usable inverse
        // and become NaN.
        matrix.weights.push_back(value > 0.0 && std::isfinite(value) ? 1.0 / value : std::nan(""));
    }
}

void choose_weights(const Opened_hic& opened, const Hic_footer& footer, const Hic_selection& selection,
                    const Weight_choice& choice, Contact_matrix& matrix) {
    // Leaves the matrix without weights when raw counts are asked for, or when the default name
    // stands only because nobody chose one. The normalization index is then not read at all.
    if (uses_raw_counts(choice) || (!choice.given && choice.name == default_weight_name)) return;
    const std::vector<Norm_entry> index = read_norm_index(opened.file, opened.header, footer);
    const std::vector<const Norm_entry*> vectors = vectors_for(index, selection.chrom, opened.bin_size);
    std::vector<std::string> names;
    for (const Norm_entry* entry : vectors) names.push_back(entry->type);
    const std::string chosen = select_weights(choice, names, opened.file.path, "normalization vector");
    // The first vector of the chosen type wins if the index lists the type more than once.
    for (const Norm_entry* entry : vectors) {
        if (entry->type != chosen) continue;
        read_weights(opened, *entry, selection, matrix);
        matrix.weight_name = chosen;
        return;
    }
}

}  // namespace

// Recognizes a .hic file by its content, not its name. A file that cannot be opened or is shorter
// than four bytes gives false rather than ending the process.
bool is_hic_input(const std::string& uri) {
    std::ifstream file(split_cooler_uri(uri).file, std::ios::binary);
    char head[hic_magic_size] = {};
    return file.read(head, hic_magic_size) && std::memcmp(head, hic_magic, hic_magic_size) == 0;
}

// Describes the file from its header alone. No resolution is chosen, so a file with several works
// without a group in the URI. With "ALL" left out, a position in this list need not be the file's
// chromosome index.
Hic_contents read_hic_contents(const std::string& uri) {
    Hic_file file;
    open_hic_file(file, split_cooler_uri(uri).file);
    const Hic_header header = read_header(file);
    Hic_contents contents{header.version, header.genome, {}, header.resolutions};
    for (const Hic_chromosome& chromosome : header.chromosomes)
        if (chromosome.name != whole_genome_name) contents.chromosomes.push_back(chromosome);
    return contents;
}

// Reads no further than the header, and ends the process in the same cases as read_hic when the
// URI does not settle on one resolution.
std::int64_t hic_bin_size(const std::string& uri) {
    Opened_hic opened;
    open_hic(opened, uri);
    return opened.bin_size;
}

// Nothing large is allocated until the selection is known and the memory check has passed. The
// returned counts stay raw: the weights are stored beside them, not multiplied in.
Contact_matrix read_hic(const std::string& uri, const Genome_region& region, const Run_shape& shape,
                        const Weight_choice& weights) {
    Opened_hic opened;
    open_hic(opened, uri);
    std::vector<std::string> notes;
    const Hic_selection selection = select_bins(opened, region, notes);
    const Hic_footer footer = read_footer(opened.file, opened.header);
    const std::int64_t count = selection.last - selection.first + 1;
    check_run_fits_in_memory(opened.file.path, "bins", shape, static_cast<double>(count));
    Contact_matrix matrix = read_within_memory(
        opened.file.path, [&] { return make_contact_matrix(static_cast<std::size_t>(count)); });
    const Hic_chromosome& chromosome = opened.header.chromosomes[selection.chrom];
    for (std::int64_t k = selection.first; k <= selection.last; ++k)
        matrix.bins.push_back(Genome_bin{chromosome.name, k * opened.bin_size,
                                         std::min((k + 1) * opened.bin_size, chromosome.length)});
    choose_weights(opened, footer, selection, weights, matrix);
    const std::int64_t beyond = add_records(opened, footer, selection, matrix);
    // This assignment replaces the whole list, so the warning about records beyond the end has to
    // be added after it.
    matrix.warnings = std::move(notes);
    if (beyond > 0)
        matrix.warnings.push_back(
            "Warning: " + file_message(opened.file.path, "holds " + std::to_string(beyond) + " record" +
                                                             (beyond == 1 ? "" : "s") + " beyond the " +
                                                             std::to_string(selection.bins) + " bins of " +
                                                             printable_name(chromosome.name) + ", left out"));
    return matrix;
}
