/*
 * Checks the .hic reader against the records hic-straw reads from the same files, against the
 * known contents of the synthetic files and against exact refusal texts. The HicReader tests call
 * the reader directly, except that refusals run in a child process whose exit status and output
 * can be compared. The HicRun tests start the chromlat binary in a temporary folder and check its
 * console text and, in two of them, the files it writes. Comparisons with hic-straw need node and
 * the installed package, since the expected values are read afresh in each run.
 */
#include "chromlat/input/hic_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "support/capture.h"

namespace {

// Holds a single resolution, 2500000, so a uri may leave out the /resolutions/ group.
const std::string straw_file = "tests/data/hic/hg19.2500kb.straw-test.hic";
// Holds six resolutions and no normalization vector: reading it needs ::/resolutions/N, and asking
// for KR is refused.
const std::string multires_file = "tests/data/hic/hg38.multires.hic2cool-test-no-norms.hic";
// Written from the format's description by tests/data/hic/make_synthetic_hic.py.
const std::string synthetic_v8 = "tests/data/hic/synthetic.v8.hic";
const std::string synthetic_v9 = "tests/data/hic/synthetic.v9.hic";

// Runs the command through the shell and returns its stdout. If the pipe cannot be opened the
// result is empty; a non-zero exit marks the test as failed but still returns what was read.
std::string command_output(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    for (std::size_t got; (got = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, got);
    EXPECT_EQ(pclose(pipe), 0) << command;
    return out;
}

// What the reference reader, hic-straw, reads (tests/clients/hic/straw_records.mjs).
std::string straw(const std::string& file, const std::string& arguments) {
    const std::string client = source_path("tests/clients/hic");
    // ASSERT macros return void, so a function that returns a string has to use EXPECT. Without
    // the package the node command therefore still runs, and this message explains the failures
    // that follow.
    EXPECT_TRUE(file_exists(client + "/node_modules/hic-straw/package.json"))
        << "hic-straw is missing: run npm ci in tests/clients/hic";
    // The pieces are joined unquoted into a shell command, so paths and arguments must hold no
    // spaces or shell characters. With stderr dropped, a failing client shows only through its
    // exit status.
    return command_output("node " + client + "/straw_records.mjs " + source_path(file) + " " + arguments +
                          " 2>/dev/null");
}

// One cell as hic-straw gives it: bin1 and bin2 are bin indices, not base pairs, and value is
// already normalized when a vector was asked for.
struct Record {
    std::size_t bin1, bin2;
    double value;
};

// Reads whitespace-separated triples and stops at the first that does not parse, so broken output
// gives a short or empty list instead of an error; the caller compares the length with the
// expected count.
std::vector<Record> straw_records(const std::string& file, const std::string& norm, const std::string& chrom,
                                  std::int64_t bin_size) {
    std::istringstream lines(straw(file, "records " + norm + " " + chrom + " " + std::to_string(bin_size)));
    std::vector<Record> records;
    for (Record record{}; lines >> record.bin1 >> record.bin2 >> record.value;) records.push_back(record);
    return records;
}

// uri_group goes to chromlat and bin_size to hic-straw, so the two must name the same resolution.
struct Straw_case {
    std::string file;
    std::string uri_group;
    std::string chrom;
    std::int64_t bin_size;
    std::string norm;
    std::size_t records;  // hic-straw's count, that the comparison is not empty
};

// Every record hic-straw reads is the count (and with a normalization, the count times both
// weights) chromlat reads at those bins, and every other cell is 0.
TEST(HicReader, ReadsAsHicStraw) {
    // The counts are lower bounds. For the synthetic chr1 at 100, 19 pairs of its 10 bins have i +
    // j divisible by 3; KR has no value for bin 3, which removes (0,3), (3,3), (3,6) and (3,9) and
    // leaves 15.
    const std::vector<Straw_case> cases{
        {straw_file, "", "1", 2500000, "NONE", 3957},
        {straw_file, "", "1", 2500000, "KR", 3957},
        {straw_file, "", "X", 2500000, "VC", 1},
        {straw_file, "::/resolutions/2500000", "Y", 2500000, "SCALE", 1},
        {straw_file, "", "22", 2500000, "VC_SQRT", 1},
        {multires_file, "::/resolutions/500000", "1", 500000, "NONE", 1},
        {multires_file, "::/resolutions/16000000", "2", 16000000, "NONE", 1},
        {synthetic_v8, "::/resolutions/100", "chr1", 100, "NONE", 19},
        {synthetic_v8, "::/resolutions/50", "chr1", 50, "NONE", 9},
        {synthetic_v9, "::/resolutions/100", "chr1", 100, "NONE", 19},
        {synthetic_v9, "::/resolutions/100", "chr1", 100, "KR", 15},
        {synthetic_v9, "::/resolutions/50", "chr1", 50, "NONE", 9},
    };
    for (const Straw_case& c : cases) {
        const std::string name = c.file + c.uri_group + " " + c.chrom + " " + c.norm;
        const std::vector<Record> records = straw_records(c.file, c.norm, c.chrom, c.bin_size);
        EXPECT_GE(records.size(), c.records) << name;
        const Weight_choice weights = c.norm == "NONE" ? Weight_choice{} : parse_weight_choice(c.norm);
        const Contact_matrix matrix =
            read_hic(source_path(c.file) + c.uri_group, parse_region(c.chrom), {}, weights);
        // Weights must be present exactly when a vector was asked for; otherwise the loop below
        // would compare raw counts with normalized ones.
        ASSERT_EQ(matrix.weights.empty(), c.norm == "NONE") << name;
        std::vector<double> expected(matrix.size * matrix.size, 0.0);
        for (const Record& r : records) {
            if (std::max(r.bin1, r.bin2) >= matrix.size) continue;  // beyond the chromosome's end
            // Both halves are filled, so it does not matter which of the two bins a record names
            // first.
            expected[r.bin1 * matrix.size + r.bin2] = expected[r.bin2 * matrix.size + r.bin1] = r.value;
        }
        for (std::size_t i = 0; i < matrix.size; ++i) {
            for (std::size_t j = 0; j < matrix.size; ++j) {
                double value = matrix.at(i, j);
                if (!matrix.weights.empty()) value *= matrix.weights[i] * matrix.weights[j];
                if (std::isnan(value)) value = 0.0;  // hic-straw leaves out cells without weights
                // The tolerance is relative, so where hic-straw has no record it is 0 and the cell
                // must be exactly 0.
                EXPECT_NEAR(value, expected[i * matrix.size + j],
                            1e-9 * std::abs(expected[i * matrix.size + j]))
                    << name << " at " << i << ", " << j;
            }
        }
    }
}
}  // namespace

namespace {

struct Hic_refusal {
    const char* name;
    std::string uri;  // F stands for the file's path
    std::string chrom;
    std::string weight;
    std::string message;  // P stands for the file's path
};

// Replaces every mark, resuming the search after the inserted text. With mark P and path aPb,
// "P::P" becomes "aPb::aPb"; searching from the start again would find the P inside the path and
// never end. A message may therefore use a capital P only as the mark.
std::string replaced(std::string text, char mark, const std::string& by) {
    for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + by.size()))
        text.replace(at, 1, by);
    return text;
}

TEST(HicReader, Refusals) {
    // These are 24 names; the messages below append MT, the 25th.
    const std::string chromosomes =
        "1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, X, Y";
    // The region 21:40M-50M starts inside the chromosome but ends past its 48129895 base pairs, so
    // a partial overlap is refused as well.
    const std::vector<Hic_refusal> cases{
        {"several resolutions", multires_file, "1", "",
         "File :< P >holds several resolutions; name one as P::/resolutions/N, N one of 16000000, 8000000, "
         "4000000, 2000000, 1000000, 500000\n"},
        {"no such resolution", multires_file + "::/resolutions/300", "1", "",
         "File :< P >has no resolution /resolutions/300; name one as P::/resolutions/N, N one of 16000000, "
         "8000000, 4000000, 2000000, 1000000, 500000\n"},
        {"several chromosomes", straw_file, "", "",
         "File :< P >holds 25 chromosomes (" + chromosomes +
             ", MT); choose one with -chrom NAME or -chrom NAME:START-END\n"},
        {"no such chromosome", straw_file, "chr99", "",
         "File :< P >has no chromosome chr99; its chromosomes are " + chromosomes + ", MT\n"},
        {"the whole-genome view", straw_file, "ALL", "",
         "File :< P >has no chromosome ALL; its chromosomes are " + chromosomes + ", MT\n"},
        {"one bin", straw_file, "MT", "",
         "File :< P >the selection of MT holds 1 bin; a structure needs at least 2 beads\n"},
        {"a region outside", straw_file, "21:40M-50M", "",
         "File :< P >the region 21:40000000-50000000 lies outside 21 (length 48129895)\n"},
        {"a vector the file lacks", straw_file, "1", "ICE",
         "File :< P >has no normalization vector ICE; the normalization vectors it has: VC, VC_SQRT, KR, "
         "SCALE\n"},
        {"a file without vectors", multires_file + "::/resolutions/500000", "1", "KR",
         "File :< P >has no normalization vector KR; it has no normalization vector\n"},
    };
    for (const Hic_refusal& c : cases) {
        // Messages name the file without its group. When the uri has no "::", find returns npos
        // and substr keeps the whole string.
        const std::string file = source_path(c.uri.substr(0, c.uri.find("::")));
        const std::string uri = source_path(c.uri);
        const child_outcome outcome = run_in_child([&] {
            read_hic(uri, c.chrom.empty() ? Genome_region{} : parse_region(c.chrom), {},
                     parse_weight_choice(c.weight));
        });
        EXPECT_EQ(outcome.exit_status, 1) << c.name;
        // The whole output is compared, so an extra line before or after the refusal also fails.
        EXPECT_EQ(outcome.out, replaced(c.message, 'P', file)) << c.name;
    }
}

// Juicer's files name chromosomes without "chr" and others with it: either name finds either,
// and a note says which was read.
TEST(HicReader, ChromosomeFoundWithOrWithoutChr) {
    const std::string uri = source_path(straw_file);
    const Contact_matrix named = read_hic(uri, parse_region("2"));
    EXPECT_TRUE(named.warnings.empty());
    const Contact_matrix prefixed = read_hic(uri, parse_region("chr2:10M-"));
    EXPECT_EQ(prefixed.warnings,
              std::vector<std::string>{
                  with_path("Note: File :< P >has no chromosome chr2; its chromosome 2 is read", uri)});
    // Starting at 10M skips 10000000 / 2500000 = 4 bins, so cell (0, 1) here is cell (4, 5) of the
    // whole chromosome.
    ASSERT_EQ(prefixed.size, named.size - 4);
    EXPECT_EQ(prefixed.bins.front(), (Genome_bin{"2", 10000000, 12500000}));
    // The last bin is cut at the chromosome's end; a full one would reach 245000000.
    EXPECT_EQ(prefixed.bins.back(), (Genome_bin{"2", 242500000, 243199373}));
    EXPECT_EQ(prefixed.at(0, 1), named.at(4, 5));
}

// The synthetic files of both versions hold the same counts and KR vector (bin k: k + 1, bin 3
// none), in blocks of both representations.
TEST(HicReader, BothVersionsOfTheSyntheticFile) {
    for (const std::string& file : {synthetic_v8, synthetic_v9}) {
        // Asking for KR leaves the counts raw: the vector comes back separately in matrix.weights.
        const Contact_matrix matrix = read_hic(source_path(file) + "::/resolutions/100", parse_region("chr1"),
                                               {}, parse_weight_choice("KR"));
        ASSERT_EQ(matrix.size, 10u) << file;
        for (std::size_t i = 0; i < 10; ++i) {
            for (std::size_t j = 0; j < 10; ++j)
                EXPECT_EQ(matrix.at(i, j), (i + j) % 3 == 0
                                               ? static_cast<double>(std::min(i, j) + 2 * std::max(i, j) + 1)
                                               : 0.0)
                    << file << " at " << i << ", " << j;
            // A bin without a vector value is marked by NaN, not by 0.
            if (i == 3) {
                EXPECT_TRUE(std::isnan(matrix.weights[i])) << file;
            } else {
                // The weight is the reciprocal of the file's value: bin 1 holds 2, so its weight
                // is 0.5.
                EXPECT_DOUBLE_EQ(matrix.weights[i], 1.0 / static_cast<double>(i + 1)) << file;
            }
        }
        EXPECT_EQ(matrix.weight_name, "KR");
        EXPECT_EQ(matrix.bins.back(), (Genome_bin{"chr1", 900, 1000}));
    }
}

TEST(HicReader, ContentsAndBinSizes) {
    const Hic_contents contents = read_hic_contents(source_path(multires_file));
    EXPECT_EQ(contents.version, 8);
    EXPECT_EQ(contents.resolutions,
              (std::vector<std::int64_t>{16000000, 8000000, 4000000, 2000000, 1000000, 500000}));
    ASSERT_EQ(contents.chromosomes.size(), 24u);
    EXPECT_EQ(contents.chromosomes[0].name, "1");
    EXPECT_EQ(contents.chromosomes[0].length, 248956422);
    EXPECT_EQ(hic_bin_size(source_path(straw_file)), 2500000);
    EXPECT_EQ(hic_bin_size(source_path(multires_file) + "::/resolutions/1000000"), 1000000);
    EXPECT_TRUE(is_hic_input(source_path(straw_file)));
    EXPECT_TRUE(is_hic_input(source_path(multires_file) + "::/resolutions/500000"));
    EXPECT_FALSE(is_hic_input(source_path("examples/sample.cool")));
}

}  // namespace

namespace {

// The run from a .hic file and the run from the same records written as BG2 by hic-straw hold the
// same targets, bins and structure.
TEST(HicRun, TargetsAsTheRecordsOfHicStrawAsBg2) {
    const temp_dir folder;
    write_file(folder.file("chr1.bg2"), straw(straw_file, "bg2 NONE 1 2500000"));
    // The structures are compared as text, so both runs need the same seed.
    const std::vector<std::string> same{"-chrom", "1", "-seed", "1"};
    auto run_from = [&](const std::string& contacts, const std::string& name) {
        std::vector<std::string> args{"-contacts", contacts,        "-o",     name + ".txt",
                                      "-targets",  name + "_t.txt", "-table", name + ".tsv"};
        args.insert(args.end(), same.begin(), same.end());
        const child_outcome run = run_chromlat_binary(args, folder.path);
        EXPECT_EQ(run.exit_status, 0) << run.out;
        return run.out;
    };
    const std::string from_hic = run_from(source_path(straw_file), "hic");
    run_from("chr1.bg2", "bg2");
    // The comparisons below show only that the two runs agree; this pins the number of beads too.
    EXPECT_NE(from_hic.find("A structure with 100 beads"), std::string::npos) << from_hic;
    EXPECT_EQ(read_file(folder.file("hic_t.txt")), read_file(folder.file("bg2_t.txt")));
    EXPECT_EQ(read_file(folder.file("hic_t.txt.beads.tsv")), read_file(folder.file("bg2_t.txt.beads.tsv")));
    EXPECT_EQ(read_file(folder.file("hic.txt")), read_file(folder.file("bg2.txt")));
}

// The multi-resolution file names its resolutions; one of them models a bead per bin.
TEST(HicRun, OneBeadPerBinOfTheResolutionNamed) {
    const temp_dir folder;
    const std::string file = source_path(multires_file);
    const child_outcome listed =
        run_chromlat_binary({"-contacts", file, "-chrom", "1", "-o", "x.txt"}, folder.path);
    EXPECT_EQ(listed.exit_status, 1);
    EXPECT_EQ(listed.out,
              "File :< " + file + " >holds several resolutions; name one as " + file +
                  "::/resolutions/N, N one of 16000000, 8000000, 4000000, 2000000, 1000000, 500000\n");
    const child_outcome run = run_chromlat_binary({"-contacts", file + "::/resolutions/500000", "-chrom", "1",
                                                   "-o", "one.txt", "-table", "one.tsv", "-seed", "1"},
                                                  folder.path);
    ASSERT_EQ(run.exit_status, 0) << run.out;
    // 248956422 / 500000 is about 497.9, and the partial last bin gets its own bead, hence 498.
    EXPECT_NE(run.out.find("Target resolution: 0.5 Mb. A structure with 498 beads will be generated."),
              std::string::npos)
        << run.out;
    std::istringstream table(read_file(folder.file("one.tsv")));
    std::string line;
    std::getline(table, line);  // the header
    std::int64_t beads = 0;
    // beads counts the rows and is also the index of the bin each row must describe, so a gap or a
    // swapped row fails.
    for (; std::getline(table, line); ++beads) {
        std::istringstream fields(line);
        std::string chrom;
        std::int64_t start = 0, end = 0;
        fields >> chrom >> start >> end;
        EXPECT_EQ(chrom, "1") << line;
        EXPECT_EQ(start, beads * 500000) << line;
        // The last row starts at 497 * 500000 = 248500000 and ends at the chromosome's length, not
        // at 249000000.
        EXPECT_EQ(end, std::min<std::int64_t>((beads + 1) * 500000, 248956422)) << line;
    }
    // Needed because the checks in the loop would all pass on a table with no rows.
    EXPECT_EQ(beads, 498);
}

}  // namespace

namespace {

// weight holds whole command-line arguments, not just a name: it may be empty or carry another
// option such as -balance.
struct Weight_case {
    std::vector<std::string> weight;
    int status;
    std::string says;  // the Contacts: line's balancing, or the refusal; P the file
};

// -weight picks the file's normalization vector; without it the counts are balanced by iterative
// correction, as text matrices are, and NONE keeps them raw.
TEST(HicRun, WeightChoosesANormalizationVector) {
    const temp_dir folder;
    const std::string file = source_path(straw_file);
    const std::vector<Weight_case> cases{
        {{}, 0, "; balanced by iterative correction, held within 1.5x of their median.\n"},
        {{"-weight", "KR"}, 0, "; balanced by the file's weights \"KR\".\n"},  // a dense map: used whole
        {{"-weight", "SCALE", "-balance", "1"}, 0, "; balanced by the file's weights \"SCALE\".\n"},
        {{"-weight", "NONE"}, 0, "; raw counts, not balanced.\n"},
        {{"-weight", "KRR"},
         1,
         "File :< P >has no normalization vector KRR; the normalization vectors it has: VC, VC_SQRT, KR, "
         "SCALE\n"},
    };
    for (const Weight_case& c : cases) {
        std::vector<std::string> args{"-contacts", file, "-chrom", "1", "-o", "w.txt", "-seed", "1"};
        args.insert(args.end(), c.weight.begin(), c.weight.end());
        const child_outcome run = run_chromlat_binary(args, folder.path);
        EXPECT_EQ(run.exit_status, c.status) << run.out;
        // A successful run prints more than the balancing, so its text is searched; a refusal must
        // be the entire output.
        if (c.status == 0) {
            EXPECT_NE(run.out.find(c.says), std::string::npos) << run.out;
        } else {
            EXPECT_EQ(run.out, with_path(c.says, file));
        }
    }
}

}  // namespace
