/*
 * Checks the reading of cooler files, the recognition of cooler inputs and the parsing of region
 * strings. The parameterised test runs a Python helper on the same file and region, turns its
 * printed text into a Reference and compares bins, counts and weights with no tolerance. Further
 * tests pin single facts of the sample files, such as a shortened last bin. A refused region ends
 * the process, so the parser runs in a child whose exit status and output are compared.
 */
#include "chromlat/input/cooler_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "support/capture.h"

// The reader against what the cooler library itself reads from the committed sample files.
namespace {

struct Reference {
    std::vector<Genome_bin> bins;
    std::vector<std::string> weights;  // as the reference printed them
    std::vector<double> counts;
};

// The helper's text is one line of five words per bin (name, start, end, weight, id), then the
// word "matrix", then the counts up to the end. Counts are kept in printed order, which must be
// the order of Contact_matrix::counts.
Reference cooler_reference(const std::string& uri, const std::string& region) {
    const std::string command = "/usr/bin/python3 " + source_path("tests/support/cooler_reference.py") +
                                " '" + uri + "' '" + region + "'";
    FILE* pipe = popen(command.c_str(), "r");
    std::string text;
    char buffer[4096];
    // Reads to the end of the output before pclose waits for the script; a script still writing
    // into a full pipe would otherwise never finish.
    for (std::size_t got; (got = fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, got);
    EXPECT_EQ(pclose(pipe), 0) << command;
    std::istringstream lines(text);
    Reference reference;
    std::string word;
    // The first word of a line is either a bin's name or the marker. If the text ends without the
    // marker, the loop ends too and counts stays empty.
    while (lines >> word && word != "matrix") {
        Genome_bin bin{word};
        // Taken as text because stream extraction into a double does not accept "nan".
        std::string weight;
        lines >> bin.start >> bin.end >> weight >> bin.id;
        reference.bins.push_back(bin);
        reference.weights.push_back(weight);
    }
    for (double count; lines >> count;) reference.counts.push_back(count);
    return reference;
}

// Used only in failure messages. Seventeen significant digits tell any two doubles apart, and NaN
// is handled first because printf may add a sign to it.
std::string weight_text(double weight) {
    if (std::isnan(weight)) return "nan";
    char text[64];
    std::snprintf(text, sizeof text, "%.17g", weight);
    return text;
}

struct Selection {
    std::string uri;     // relative to the source tree
    std::string region;  // the -chrom value
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// Selection; without it a failing parameter is shown as raw bytes.
void PrintTo(const Selection& selection, std::ostream* out) {
    *out << selection.uri << " " << selection.region;
}

class CoolerReader : public testing::TestWithParam<Selection> {};

TEST_P(CoolerReader, MatchesTheCoolerLibrary) {
    const std::string uri = source_path(GetParam().uri);
    const Reference reference = cooler_reference(uri, GetParam().region);
    const Contact_matrix matrix = read_cooler(uri, parse_region(GetParam().region));
    // Fatal on a mismatch, because the loop below indexes the reference weights, one per reference
    // bin, up to matrix.size.
    ASSERT_EQ(matrix.size, reference.bins.size());
    EXPECT_EQ(matrix.bins, reference.bins);
    EXPECT_EQ(matrix.counts, reference.counts);
    ASSERT_EQ(matrix.weights.size(), matrix.size);
    int masked = 0;
    for (std::size_t k = 0; k < matrix.size; ++k) {
        masked += std::isnan(matrix.weights[k]);
        // repr round-trips, so the value it prints is the same double
        if (reference.weights[k] == "nan") {
            // NaN is unequal even to itself, so EXPECT_EQ would fail here on a correct value.
            EXPECT_TRUE(std::isnan(matrix.weights[k])) << k;
        } else {
            EXPECT_EQ(matrix.weights[k], std::stod(reference.weights[k]))
                << k << " " << weight_text(matrix.weights[k]);
        }
    }
    // Each selection must contain at least one NaN weight, or the branch for them would go
    // untested.
    EXPECT_GT(masked, 0);
}

// Whole chromosomes and one range. On bins of 50,000 that range starts halfway through a bin
// (4,975,000 / 50,000 = 99.5) and also ends inside one (130.2), so both edges need rounding
// outwards.
INSTANTIATE_TEST_SUITE_P(SampleFiles, CoolerReader,
                         testing::Values(Selection{"examples/sample.cool", "chr2"},
                                         Selection{"examples/sample.mcool::/resolutions/500000", "chr2"},
                                         Selection{"examples/sample.mcool::/resolutions/50000",
                                                   "chr1:4,975,000-6,510,000"},
                                         Selection{"examples/sample.mcool::/resolutions/250000", "chr1"}));

// The range is just 500,002 base pairs long but touches three bins of 500,000: its first position
// is the last of bin 0-500,000, and its end reaches one past 1,000,000 into the third.
TEST(CoolerReader, RegionSelectsEveryOverlappingBin) {
    const Contact_matrix matrix = read_cooler(source_path("examples/sample.mcool::/resolutions/500000"),
                                              parse_region("chrX:499999-1000001"));
    ASSERT_EQ(matrix.size, 3u);
    EXPECT_EQ(matrix.bins.front(), (Genome_bin{"chrX", 0, 500000, 44}));
    EXPECT_EQ(matrix.bins.back(), (Genome_bin{"chrX", 1000000, 1500000, 46}));
}

// 194 full bins of 50,000 reach 9,700,000, and the 195th holds the remaining 30,000. Its id of 434
// is far above 194, since ids count through the whole file and not from the start of the
// chromosome.
TEST(CoolerReader, LastBinEndsAtTheChromosomeEnd) {
    const Contact_matrix matrix = read_cooler(source_path("examples/sample.cool"), parse_region("chr2"));
    ASSERT_EQ(matrix.size, 195u);
    EXPECT_EQ(matrix.bins.back(), (Genome_bin{"chr2", 9700000, 9730000, 434}));
}

TEST(CoolerInput, DetectionByHdf5SignatureOrGroup) {
    EXPECT_TRUE(is_cooler_input(source_path("examples/sample.cool")));
    // The "::" group is enough by itself: the file named here need not exist.
    EXPECT_TRUE(is_cooler_input("missing.mcool::/resolutions/5"));
    EXPECT_FALSE(is_cooler_input(source_path("examples/example_matrix.txt")));
    EXPECT_FALSE(is_cooler_input("no/such/file"));
    const Cooler_uri uri = split_cooler_uri("a.mcool::/resolutions/50000");
    EXPECT_EQ(uri.file, "a.mcool");
    EXPECT_EQ(uri.group, "/resolutions/50000");
}

// region is what parse_region must return and counts only when valid is true; refused texts leave
// it empty.
struct Region_case {
    std::string text;
    bool valid;
    Genome_region region;
};

TEST(ParseRegion, FormsAndRefusals) {
    // An omitted end and an explicit INT64_MAX give the same end, so open_end is what tells them
    // apart. Fractions are accepted only when the suffix makes them whole: 0.25kbp is 250, while
    // 1.0005k would be 1000.5 and is refused, as is a plain 1.5.
    const std::vector<Region_case> cases{
        {"chr2", true, {"chr2", false, 0, 0}},
        {"chr2:100-200", true, {"chr2", true, 100, 200}},
        {"chr1:0-9223372036854775807", true, {"chr1", true, 0, INT64_MAX}},
        {"chr2:1,000,000-2,000,000", true, {"chr2", true, 1000000, 2000000}},
        {"chrIV:200k-800k", true, {"chrIV", true, 200000, 800000}},
        {"chrIV:1.5M-2Mb", true, {"chrIV", true, 1500000, 2000000}},
        {"chrIV:0.25kbp-1G", true, {"chrIV", true, 250, 1000000000}},
        {"chr2:100", true, {"chr2", true, 100, INT64_MAX, true}},
        {"chr2:200k-", true, {"chr2", true, 200000, INT64_MAX, true}},
        {"chr2:200-100", false, {}},
        {"chr2:100-100", false, {}},
        {"chr2:x-200", false, {}},
        {"chr2:-200", false, {}},
        {"chr2:1.5-200", false, {}},
        {"chr2:1.0005k-2k", false, {}},
        {"chr2:5q-10", false, {}},
        {":1-2", false, {}},
    };
    for (const Region_case& c : cases) {
        // Three outcomes stay distinct: 0 for a region with the expected fields, 1 for a refusal
        // by the parser, 3 for a region that was parsed into something else.
        const child_outcome outcome = run_in_child([&] {
            const Genome_region region = parse_region(c.text);
            if (region.chrom != c.region.chrom || region.ranged != c.region.ranged ||
                region.start != c.region.start || region.end != c.region.end ||
                region.open_end != c.region.open_end)
                std::_Exit(3);
        });
        EXPECT_EQ(outcome.exit_status, c.valid ? 0 : 1) << c.text;
        if (!c.valid) {
            EXPECT_EQ(
                outcome.out,
                "The -chrom value " + c.text +
                    " is neither NAME, NAME:START nor NAME:START-END with START < END in base pairs (k, M "
                    "and G suffixes allowed)\n");
        }
    }
}

TEST(ParseRegion, PositionsBeyondSixtyFourBitsAreTooLarge) {
    // The first end is INT64_MAX + 1, the smallest value that does not fit. The second text also
    // has START above END, yet the message about size must win over the one about form.
    for (const std::string text : {"chr1:0-9223372036854775808", "chr1:99999999999999999999-1"}) {
        const child_outcome outcome = run_in_child([&] { parse_region(text); });
        EXPECT_EQ(outcome.exit_status, 1) << text;
        EXPECT_EQ(outcome.out, "The -chrom value " + text +
                                   " holds a position too large: base pairs go up to 9223372036854775807\n");
    }
}

}  // namespace
