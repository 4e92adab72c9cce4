/*
 * Pins down how contact maps in text form become a symmetric matrix: which form a file's content
 * is taken for, the counts and bins it yields, and the exact words that refuse bad input. Readable
 * cases go into temporary files and are read in the test's own process, where the counts are
 * compared row by row. A refusal ends the process that reads, so those reads run in a child whose
 * exit status and printed text are compared instead. The memory tests also set their address-space
 * limit in the child, which leaves the parent unlimited. Dumps of the other forms are checked
 * against a BG2 file of the same contacts, so they rest on the BG2 cases being right.
 */
#include "chromlat/input/contact_text_reader.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <iostream>
#include <string>
#include <tuple>
#include <vector>

#include "support/capture.h"
#include "support/sanitizer.h"

namespace {

// The file gzip-compressed next to it, by gzip itself.
std::string gzipped(const std::string& path) {
    // The -k keeps the plain file, because callers read both versions, and -n leaves the name and
    // time out of the header, so the bytes depend on the content alone. The check is an EXPECT
    // because gtest's ASSERT macros return without a value and cannot stand in a function that
    // returns a string.
    EXPECT_EQ(std::system(("gzip -kn '" + path + "'").c_str()), 0);
    return path + ".gz";
}

// One readable text and what must come of it. The counts cover the whole square, both halves, so n
// bins need n * n values.
struct Text_case {
    const char* name;
    std::string content;
    Contact_text_form form;
    std::vector<double> counts;  // row-major
};

TEST(ContactTextReader, FormsAndValues) {
    // Three numbers a line fit both the dense and the pair form, and the number of lines decides:
    // three such lines are a 3 x 3 matrix, while one, two or four are pairs. Dense halves that
    // differ are averaged, (4 + 2) / 2 = 3, but a pair listed in both orders is summed, 2 + 3 = 5.
    // A diagonal pair counts once, so "0 0 1" gives 1 and not 2.
    const std::vector<Text_case> cases{
        {"three_by_three_is_dense",
         "0 1 2\n1 0 3\n2 3 0\n",
         Contact_text_form::dense,
         {0, 1, 2, 1, 0, 3, 2, 3, 0}},
        {"dense_halves_averaged", "0 4\n2 0\n", Contact_text_form::dense, {0, 3, 3, 0}},
        {"one_pair", "0 1 5\n", Contact_text_form::pairs, {0, 5, 5, 0}},
        {"two_pairs", "0 2 5\n1 2 1\n", Contact_text_form::pairs, {0, 0, 5, 0, 0, 1, 5, 1, 0}},
        {"three_pairs_with_a_fourth_line",
         "0 1 2\n1 1 3\n1 2 7\n0 0 0\n",
         Contact_text_form::pairs,
         {0, 2, 0, 2, 3, 7, 0, 7, 0}},
        {"mirrored_pairs_add", "0 1 2\n1 0 3\n0 0 1\n1 1 1\n", Contact_text_form::pairs, {1, 5, 5, 1}},
    };
    for (const Text_case& c : cases) {
        temp_file file("contacts.txt", c.content);
        EXPECT_EQ(detect_contact_text_form(file.path), c.form) << c.name;
        const Contact_matrix matrix = read_contact_text(file.path);
        EXPECT_EQ(matrix.counts, c.counts) << c.name;
        // Neither form carries positions or balancing weights, so both lists must stay empty
        // rather than be filled with defaults.
        EXPECT_TRUE(matrix.bins.empty() && matrix.weights.empty()) << c.name;
        // The same text gzip-compressed reads the same.
        const std::string compressed = gzipped(file.path);
        EXPECT_EQ(detect_contact_text_form(compressed), c.form) << c.name;
        EXPECT_EQ(read_contact_text(compressed).counts, c.counts) << c.name;
    }
}

// A BG2 text read under one selection. An empty region leaves the choice to the reader; otherwise
// the flag after the name says whether the start and end that follow count, as in {"chr1", true,
// 150, 320} against {"chr2", false, 0, 0}.
struct Bg2_case {
    const char* name;
    std::string content;
    Genome_region region;
    std::vector<double> counts;
    std::vector<Genome_bin> bins;
};

// BG2 bins are the chromosome's own: from its first bin (or the region's) to the last one named,
// the last one as short as the file says.
TEST(ContactTextReader, Bg2PixelsGiveTheBins) {
    // Four lines that each test something: a diagonal pixel, a pair that skips bin 100-200, a
    // contact with chrX that must not enter chr1's matrix, and a short last bin of 50 bp. The
    // eighth field of the last line, 0.5, must leave its count at 1.
    const std::string pixels =
        "chr1\t0\t100\tchr1\t0\t100\t4\n"
        "chr1\t0\t100\tchr1\t200\t300\t2\n"
        "chr1\t100\t200\tchrX\t0\t100\t9\n"
        "chr1\t200\t300\tchr1\t300\t350\t1\t0.5\n";
    // The region 150-320 takes in every bin it touches, so it starts at 100 and ends at 350; the
    // pixel between 0-100 and 200-300 drops out because its first bin lies outside. In the chr2
    // case the only pixel joins bins 2 and 3, and the two empty bins before them are still made,
    // which puts the 5 at places 11 and 14 of the 4 x 4 counts.
    const std::vector<Bg2_case> cases{
        {"one chromosome",
         pixels,
         {},
         {4, 0, 2, 0, 0, 0, 0, 0, 2, 0, 0, 1, 0, 0, 1, 0},
         {{"chr1", 0, 100}, {"chr1", 100, 200}, {"chr1", 200, 300}, {"chr1", 300, 350}}},
        {"a region",
         pixels,
         {"chr1", true, 150, 320},
         {0, 0, 0, 0, 0, 1, 0, 1, 0},
         {{"chr1", 100, 200}, {"chr1", 200, 300}, {"chr1", 300, 350}}},
        {"bins from the chromosome's start, blanks between fields",
         "chr2 200 300 chr2 300 400 5\n",
         {"chr2", false, 0, 0},
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 5, 0},
         {{"chr2", 0, 100}, {"chr2", 100, 200}, {"chr2", 200, 300}, {"chr2", 300, 400}}},
    };
    for (const Bg2_case& c : cases) {
        temp_file file("pixels.bg2", c.content);
        EXPECT_EQ(detect_contact_text_form(file.path), Contact_text_form::bg2) << c.name;
        // The size must come out as 100 even where the file also names the shorter bin 300-350.
        EXPECT_EQ(contact_text_bin_size(file.path), 100) << c.name;
        const Contact_matrix matrix = read_contact_text(file.path, c.region);
        EXPECT_EQ(matrix.counts, c.counts) << c.name;
        EXPECT_EQ(matrix.bins, c.bins) << c.name;
        EXPECT_TRUE(matrix.weights.empty() && !matrix.from_cooler) << c.name;
    }
    // A pair list names bins by number only, so there is no size to report and the answer is 0.
    temp_file pairs("pairs.txt", "0 1 5\n");
    EXPECT_EQ(contact_text_bin_size(pairs.path), 0);
}

// A pair list that names none of the first bins (cooler dump -r numbers a chromosome's bins
// across the genome) begins its chain at the smallest bin named, and says so.
TEST(ContactTextReader, PairListsFromAboveZeroBeginAtTheirFirstBin) {
    // Bins 24 and 25 become 0 and 1. Without the shift the matrix would have 26 bins, 24 of them
    // empty.
    temp_file file("pairs.txt", "24 24 444\n24 25 29\n");
    const Contact_matrix matrix = read_contact_text(file.path);
    EXPECT_EQ(matrix.size, 2u);
    EXPECT_EQ(matrix.counts, (std::vector<double>{444, 29, 29, 0}));
    ASSERT_EQ(matrix.warnings.size(), 1u);
    EXPECT_EQ(
        matrix.warnings[0],
        with_path("Warning: File :< P >names no bin below 24, so its chain begins at bin 24 (cooler dump "
                  "-r numbers the bins of a chromosome across the whole genome; cooler dump --join "
                  "gives positions instead)",
                  file.path));
    // A list that does name bin 0 needs no shift, so it must not warn.
    temp_file from_zero("pairs.txt", "0 1 5\n");
    EXPECT_TRUE(read_contact_text(from_zero.path).warnings.empty());
}

// One dump and the BG2 file it must agree with. The bin size is 0 except for 4DN read pairs, which
// have to be counted into bins first.
struct Dump_case {
    const char* name;
    const char* file;  // in tests/data/text
    std::string chrom;
    std::int64_t pairs_bin_size;
    const char* same_as;  // what cooler dump --join made of the same contacts
    std::string same_chrom;
    bool same_names;  // the bins' chromosome names too
};

// What cooler writes and reads (tests/data/make_text_fixtures.py): each form reads as the BG2
// file cooler dumps of the same contacts.
TEST(ContactTextReader, CoolerDumpsReadAsTheirJoinedPixels) {
    // The last two rows also test how regions are written: 200k-800k must equal 200000-800000, and
    // chr2:1.2M, which has no end, must run to the end of the chromosome at 1500000.
    const std::vector<Dump_case> cases{
        {"Ensembl names", "ensembl.bg2", "X", 0, "chrX.bg2", "chrX", false},
        {"a number as the name", "ensembl.bg2", "2", 0, "reads.50kb.bg2", "chr2", false},
        {"the header line", "ensembl_header.bg2", "2", 0, "ensembl.bg2", "2", true},
        {"dump -r ids", "chrX_ids.pairs", "", 0, "chrX.bg2", "", false},
        {"4DN pairs binned", "reads.pairs", "chrX", 50000, "reads.50kb.bg2", "chrX", true},
        {"4DN pairs, a region", "reads.pairs", "chr2:200k-800k", 50000, "reads.50kb.bg2",
         "chr2:200000-800000", true},
        {"4DN pairs, an open end", "reads.pairs", "chr2:1.2M", 50000, "reads.50kb.bg2",
         "chr2:1200000-1500000", true},
    };
    // An empty name means no selection at all, so it becomes a default region and is not handed to
    // the parser.
    const auto region = [](const std::string& chrom) {
        return chrom.empty() ? Genome_region{} : parse_region(chrom);
    };
    for (const Dump_case& c : cases) {
        const std::string path = source_path(std::string("tests/data/text/") + c.file);
        const Contact_matrix read = read_contact_text(path, region(c.chrom), {}, c.pairs_bin_size);
        const Contact_matrix expected =
            read_contact_text(source_path(std::string("tests/data/text/") + c.same_as), region(c.same_chrom));
        // Guards the comparison itself: two empty matrices would be equal and the case would pass
        // without testing anything.
        ASSERT_GT(expected.size, 1u) << c.name;
        EXPECT_EQ(read.counts, expected.counts) << c.name;
        // Whole bins compare equal only if their names do, and X against chrX would fail although
        // the positions agree.
        if (c.same_names) {
            EXPECT_EQ(read.bins, expected.bins) << c.name;
        }
        // Dumps of bin ids have no bins and are checked by counts alone. For the others the ends
        // are compared without the names; the ASSERT on the sizes must come first, since the loop
        // indexes both lists.
        if (!read.bins.empty()) {
            ASSERT_EQ(read.bins.size(), expected.bins.size()) << c.name;
            for (std::size_t k = 0; k < read.bins.size(); ++k)
                EXPECT_EQ(read.bins[k].end, expected.bins[k].end) << c.name << " bin " << k;
        }
    }
}

// A first line of seven numbers is a BG2 pixel with a number as its chromosome name unless the
// file is a square of seven lines: then it is a dense matrix.
TEST(ContactTextReader, NumberedChromosomesOrASquareOfNumbers) {
    // Both texts have seven numbers on every line, so only the line count tells them apart. The
    // square gets seven lines and the pixels stop at six; a seventh pixel line would make that
    // file a square too.
    std::string square, pixels;
    for (int i = 0; i < 7; ++i) {
        for (int j = 0; j < 7; ++j) square += std::to_string(i + j) + (j < 6 ? " " : "\n");
        if (i < 6)
            pixels += "1 " + std::to_string(i * 100) + " " + std::to_string(i * 100 + 100) + " 1 " +
                      std::to_string(i * 100) + " " + std::to_string(i * 100 + 100) + " 3\n";
    }
    temp_file dense("square.txt", square);
    EXPECT_EQ(detect_contact_text_form(dense.path), Contact_text_form::dense);
    EXPECT_EQ(read_contact_text(dense.path).size, 7u);
    temp_file bg2("pixels.txt", pixels);
    EXPECT_EQ(detect_contact_text_form(bg2.path), Contact_text_form::bg2);
    // The last pixel line, i = 5, names 500-600, and its chromosome keeps the name "1" as text.
    EXPECT_EQ(read_contact_text(bg2.path).bins.back(), (Genome_bin{"1", 500, 600}));
    // A header with no read pair after it is enough to settle the form.
    temp_file four_dn("reads.pairs", "## pairs format v1.0\n#columns: readID chr1 pos1 chr2 pos2\n");
    EXPECT_EQ(detect_contact_text_form(four_dn.path), Contact_text_form::pairs_4dn);
}

// A text that must be refused and the full message, compared character by character, so a change
// of wording in the reader has to be made here as well.
struct Refusal_case {
    const char* name;
    std::string content;
    std::string message;  // P stands for the path
};

TEST(ContactTextReader, Refusals) {
    // The rows 0x10, inf and nan are spellings that strtod accepts, so they hold the reader to
    // plain decimal numbers. 1e999 is written correctly but exceeds the largest double, about
    // 1.8e308, and so gets a message of its own. In the off-grid row the bin 50-150 has the right
    // width of 100 but does not start at a multiple of it.
    const std::vector<Refusal_case> cases{
        {"negative_dense", "0 -1\n-1 0\n", "File :< P >line 1 holds a negative count\n"},
        {"negative_pair", "0 1 2\n0 2 -3\n", "File :< P >line 2 holds a negative count\n"},
        {"four_numbers", "0 1 2\n0 2 3 4\n1 1 1\n1 2 1\n",
         "File :< P >line 2 holds 4 numbers; a line of the pair form is bin1 bin2 count\n"},
        {"fractional_bin", "0 1.5 2\n",
         "File :< P >line 1 names a bin that is not a whole number from 0 to 2^31 - 1\n"},
        {"negative_bin", "-1 1 2\n",
         "File :< P >line 1 names a bin that is not a whole number from 0 to 2^31 - 1\n"},
        {"overflowing_count", "0 1 1e999\n", "File :< P >line 1 holds a number too large for a double\n"},
        {"hexadecimal_count", "0 1 2\n0 2 0x10\n",
         "File :< P >line 2 holds \"0x10\", which is not a number\n"},
        {"two_points_count", "0 1 1.2.3\n", "File :< P >line 1 holds \"1.2.3\", which is not a number\n"},
        {"inf_count", "0 1 2\n0 2 inf\n", "File :< P >line 2 holds \"inf\", which is not a number\n"},
        {"nan_count", "0 1 nan\n0 2 3\n", "File :< P >line 1 holds \"nan\", which is not a number\n"},
        {"exponent_without_digits", "0 1 2\n0 2 1e\n",
         "File :< P >line 2 holds \"1e\", which is not a number\n"},
        {"dense_inf", "0 inf\n1 0\n", "File :< P >line 1 holds \"inf\", which is not a number\n"},
        {"dense_text_after_a_row", "0 1\n1 0 NA\n",
         "File :< P >line 2 holds \"NA\", which is not a number\n"},
        {"bg2_then_no_pixel", "chr1\t0\t100\tchr1\t0\t100\t4\n0 1 2\n",
         "File :< P >line 2 is not a BG2 pixel: chrom1 start1 end1 chrom2 start2 end2 count\n"},
        {"bg2_negative_count", "chr1\t0\t100\tchr1\t0\t100\t-4\n",
         "File :< P >line 1 holds a count that is negative or not a finite number\n"},
        {"bg2_bin_off_the_grid", "chr1\t0\t100\tchr1\t0\t100\t4\nchr1\t50\t150\tchr1\t0\t100\t4\n",
         "File :< P >line 2 names the bin 50-150, which is not one of the file's bins of 100 bp\n"},
        {"bg2_several_chromosomes", "chr1\t0\t100\tchr1\t0\t100\t4\nchr2\t0\t100\tchr2\t0\t100\t4\n",
         "File :< P >holds 2 chromosomes (chr1, chr2); choose one with -chrom NAME or -chrom "
         "NAME:START-END\n"},
        {"bg2_numbered_then_no_pixel", "1\t0\t100\t1\t0\t100\t4\n1\t0\t100\t1\t0\n",
         "File :< P >line 2 is not a BG2 pixel: chrom1 start1 end1 chrom2 start2 end2 count\n"},
        {"4dn_without_a_bin_size", "## pairs format v1.0\nr1\tchr1\t5\tchr1\t7\t+\t-\n",
         "File :< P >is a 4DN pairs file of read pairs, which names no bins: give the bin size to count them "
         "in with -res MB (-res 0.01 for bins of 10 kb)\n"},
    };
    for (const Refusal_case& c : cases) {
        temp_file file("contacts.txt", c.content);
        // The read has to happen in a child: a refusal exits with status 1, which would otherwise
        // end the whole test run.
        const child_outcome outcome = run_in_child([&] { read_contact_text(file.path); });
        EXPECT_EQ(outcome.exit_status, 1) << c.name;
        EXPECT_EQ(outcome.out, with_path(c.message, file.path)) << c.name;
    }
    // These are refused for their content, so they are read with a bin size; without one the
    // reader would stop at the missing size, as in the last case above. Positions in the 4DN
    // format count from 1, which is why 0 is no read pair.
    const std::vector<Refusal_case> binned{
        {"4dn_no_pair", "## pairs format v1.0\nr1\tchr1\t5\tchr1\n",
         "File :< P >line 2 is not a read pair of the 4DN pairs format: readID chr1 pos1 chr2 pos2 strand1 "
         "strand2\n"},
        {"4dn_position_zero", "## pairs format v1.0\nr1\tchr1\t0\tchr1\t7\t+\t-\n",
         "File :< P >line 2 is not a read pair of the 4DN pairs format: readID chr1 pos1 chr2 pos2 strand1 "
         "strand2\n"},
        {"4dn_columns_without_pos2", "## pairs format v1.0\n#columns: readID chr1 pos1 chr2\n",
         "File :< P >is a 4DN pairs file whose #columns line has no column pos2\n"},
    };
    for (const Refusal_case& c : binned) {
        temp_file file("reads.pairs", c.content);
        // The last argument, 1000, is the bin size that lets the reader go on to the lines
        // themselves.
        const child_outcome outcome = run_in_child([&] { read_contact_text(file.path, {}, {}, 1000); });
        EXPECT_EQ(outcome.exit_status, 1) << c.name;
        EXPECT_EQ(outcome.out, with_path(c.message, file.path)) << c.name;
    }
}

TEST(ContactTextReader, BadGzipIsRefused) {
    temp_file plain("pairs.txt", std::string(2000, ' ') + "0 1 2\n0 2 3\n1 2 1\n1 3 1\n");
    const std::string whole = read_file(gzipped(plain.path));
    // Half of the file lacks the checksum and length that end a gzip member, so the data breaks
    // off. In the second row the two magic bytes are right, but the byte after them, the
    // compression method, is an x where deflate has 8. In the third, 700 zeros alone would pass as
    // padding; the x behind them is what makes it an error.
    const std::vector<Refusal_case> cases{
        {"truncated", whole.substr(0, whole.size() / 2),
         "File :< P >is truncated: its gzip data ends in the middle\n"},
        {"not_deflate", "\x1f\x8bxxxxxxxxxxxxxxxx",
         "File :< P >is not valid gzip data (unknown compression method)\n"},
        {"zero_padding_then_other_bytes", whole + std::string(700, '\0') + "x",
         "File :< P >is not valid gzip data (bytes other than zeros after the zeros that end its last "
         "member)\n"},
    };
    for (const Refusal_case& c : cases) {
        temp_file file("contacts.txt.gz", c.content);
        const child_outcome outcome = run_in_child([&] { read_contact_text(file.path); });
        EXPECT_EQ(outcome.exit_status, 1) << c.name;
        EXPECT_EQ(outcome.out, with_path(c.message, file.path)) << c.name;
    }
}

// A selection that holds no bin says what left it empty, before any count of beads is checked; a
// long chromosome name is cut in the message and its length said.
TEST(ContactTextReader, Bg2SelectionsOfNoBinSayWhy) {
    const std::string cis = "chr1\t0\t100\tchr1\t0\t100\t4\nchr1\t100\t200\tchr1\t200\t300\t4\n";
    // Every contact here joins chr1 and chr2, so neither chromosome has one of its own, whether or
    // not one is selected.
    const std::string trans = "chr1\t0\t100\tchr2\t0\t100\t4\nchr1\t0\t100\tchr2\t100\t200\t4\n";
    const std::string long_name = "chr" + std::string(100000, 'a');
    // The first 60 characters are kept, "chr" and 57 letters, and the length given is that of the
    // whole name, 3 + 100000.
    const std::string shown = "chr" + std::string(57, 'a') + "... (100003 bytes)";
    // Each row is the text, the selection and the part of the message after the path. A region is
    // repeated as it was typed, so chr1:5000 is shown without an end. The long name is tried on
    // both sides, once as the file's chromosome and once as the one asked for, because either can
    // reach the message.
    const std::vector<std::tuple<std::string, std::string, std::string>> cases{
        {trans, "",
         "holds no contact within one chromosome, only contacts between two (of chr1, chr2); a structure is "
         "made from the contacts within its chromosome"},
        {trans, "chr2", "holds no contact within chr2, only contacts between it and other chromosomes"},
        {cis, "chr1:5000-6000",
         "the region chr1:5000-6000 holds no bin of the file: its bins of chr1 end at 300 (bins of 100 bp)"},
        {cis, "chr1:5000",
         "the region chr1:5000 holds no bin of the file: its bins of chr1 end at 300 (bins of 100 bp)"},
        {long_name + "\t0\t100\t" + long_name + "\t0\t100\t4\n", "chrX",
         "has no chromosome chrX; its chromosomes are " + shown},
        {cis, long_name, "has no chromosome " + shown + "; its chromosomes are chr1"},
    };
    for (const auto& [content, chrom, message] : cases) {
        SCOPED_TRACE(chrom);
        temp_file file("pixels.bg2", content);
        const child_outcome outcome = run_in_child([&, chrom = chrom] {
            read_contact_text(file.path, chrom.empty() ? Genome_region{} : parse_region(chrom));
        });
        EXPECT_EQ(outcome.exit_status, 1);
        EXPECT_EQ(outcome.out, "File :< " + file.path + " >" + message + "\n");
    }
}

// Tape and block devices pad a gzip file with zero bytes, which gzip -t accepts and gunzip ignores.
TEST(ContactTextReader, GzipFollowedByZeroPaddingReadsAsGzipDoes) {
    temp_file plain("pairs.txt", "0 1 2\n0 2 3\n1 2 1\n1 3 1\n");
    const std::string whole = read_file(gzipped(plain.path));
    for (const std::size_t zeros : {1, 700, 300000}) {
        temp_file padded("padded.txt.gz", whole + std::string(zeros, '\0'));
        // Asks gzip first, so that a failure further down points to the reader and not to a badly
        // made file.
        ASSERT_EQ(std::system(("gzip -t " + padded.path).c_str()), 0);
        EXPECT_EQ(read_contact_text(padded.path).counts, read_contact_text(plain.path).counts) << zeros;
    }
}

// Builds the selection directly, without the region parser. The file has a single chromosome, and
// it must not be taken in place of the unknown one.
TEST(ContactTextReader, BgTwoRegionOfAnUnknownChromosomeIsRefused) {
    temp_file file("pixels.bg2", "chr1\t0\t100\tchr1\t0\t100\t4\n");
    const child_outcome outcome = run_in_child([&] {
        read_contact_text(file.path, Genome_region{"chr9", false, 0, 0});
    });
    EXPECT_EQ(outcome.exit_status, 1);
    EXPECT_EQ(outcome.out,
              with_path("File :< P >has no chromosome chr9; its chromosomes are chr1\n", file.path));
}

// Small gzip files that unpack to gigabytes of lines: the memory of the reading grows with the
// matrix they make, not with their lines, so each is read or refused within an address space of
// 1 GB (before, every zero-count or repeated pair line was kept, a line of blanks held whole, and
// a first row's numbers kept before its length was checked).
TEST(ContactTextReader, MemoryGrowsWithTheMatrixNotTheFile) {
#if defined(CHROMLAT_TEST_UNDER_ASAN)
    GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit allows";
#endif
    // Four pairs that form a ring of four bins. Being four lines of three numbers, they read as
    // pairs and not as a dense matrix, and they fix the form before the long tail of lines begins.
    const std::string square = "printf '0 1 5\\n1 2 5\\n2 3 5\\n0 3 1\\n'";
    const std::vector<double> square_counts{0, 5, 0, 1, 5, 0, 5, 0, 0, 5, 0, 5, 1, 0, 5, 0};
    // The repeated line "1 0 1" names the pair 0-1 in the other order, so its 40000000 single
    // contacts add to the 5 already there, in both halves. A double holds this sum exactly.
    std::vector<double> repeated_counts = square_counts;
    repeated_counts[1] = repeated_counts[4] = 40000005;
    // what is read, and the refusal when there is one
    const std::vector<std::tuple<const char*, std::string, std::vector<double>, std::string>> cases{
        {"zero_count_lines", "{ " + square + "; yes '0 0 0' | head -n 40000000; }", square_counts, ""},
        {"one_pair_repeated", "{ " + square + "; yes '1 0 1' | head -n 40000000; }", repeated_counts, ""},
        {"a_line_of_blanks",
         "{ " + square + "; head -c 600000000 /dev/zero | tr '\\0' ' '; echo; }",
         {},
         "File :< P >has an empty row\nFile :< P >line 5 is blank\n"},
        {"one_enormous_row",
         "yes 0 | head -n 100000000 | tr '\\n' ' '",
         {},
         "File :< P >has 524288 columns or more: the run needs about 6598412 MB at its peak, more than fits "
         "in the address-space limit of 1074 MB of this process (ulimit -v)\n"},
    };
    const temp_dir folder;
    for (const auto& [name, lines, counts, message] : cases) {
        SCOPED_TRACE(name);
        const std::string path = folder.file(std::string(name) + ".gz");
        // The text goes straight through the pipe, so only its compressed form reaches the disk.
        // The status is that of gzip, the last command, so yes being stopped by its closed pipe
        // does not count as a failure.
        ASSERT_EQ(std::system(("(" + lines + ") | gzip -1 > " + path).c_str()), 0);
        const child_outcome outcome = run_in_child([&] {
            // Set before the read and inside the child, since a lowered hard limit cannot be
            // raised again by an ordinary process. The limit is on address space, so memory that
            // is reserved but never touched counts as well.
            rlimit limit{1u << 30, 1u << 30};
            ::setrlimit(RLIMIT_AS, &limit);
            const Contact_matrix matrix = read_contact_text(path);
            // The matrix exists only in the child, so the comparison is made there and the parent
            // learns the result from the printed words.
            std::cout << (matrix.counts == counts ? "as summed line by line" : "other counts");
        });
        EXPECT_EQ(outcome.out, message.empty() ? "as summed line by line" : with_path(message, path));
        EXPECT_EQ(outcome.exit_status, message.empty() ? 0 : 1);
    }
}

// A run holds the matrix as read and the block made of it, 24 bytes a pair, at its peak: one line
// naming bin 39999 is refused before any matrix is made, with what the run needs and the limit.
TEST(ContactTextReader, MemoryCheckCountsTheMatricesOfARun) {
#if defined(CHROMLAT_TEST_UNDER_ASAN)
    GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit allows";
#endif
    // The first line alone sets the size: bin 39999 means 40000 bins, though the file holds four
    // contacts.
    temp_file file("contacts.txt", "0 39999 5\n0 1 3\n1 2 3\n2 3 3\n");
    const child_outcome outcome = run_in_child([&] {
        // A fixed limit makes the refusal and its wording the same whatever memory the machine
        // has.
        rlimit limit{1u << 30, 1u << 30};
        ::setrlimit(RLIMIT_AS, &limit);
        read_contact_text(file.path);
    });
    EXPECT_EQ(outcome.exit_status, 1);
    // 40000 * 40000 pairs at 24 bytes are 38400 MB, and the message's 38502 MB allows about 102 MB
    // on top. Megabytes are decimal here, so the limit of 2^30 bytes appears as 1074 MB.
    EXPECT_EQ(outcome.out,
              with_path("File :< P >has 40000 bins: the run needs about 38502 MB at its peak, more "
                        "than fits in the address-space limit of 1074 MB of this process (ulimit "
                        "-v)\n",
                        file.path));
}

}  // namespace
