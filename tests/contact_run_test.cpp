#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "chromlat/driver/contact_scale.h"
#include "chromlat/driver/options.h"
#include "chromlat/driver/run_plan.h"
#include "chromlat/driver/target_files.h"
#include "support/capture.h"

// Runs of the program on contact input: the sample coolers, the files -targets writes, and the
// refusals, each with its exact message, exit status 1 and the existing outputs untouched.
namespace {

// Put into the output files before a refused run and compared afterwards, so that a refusal which
// had already opened, emptied or replaced an output would show.
const std::string precious = "an earlier result that must survive\n";

// Reads one row per line, of whatever length. A word that is not a number ends its row early and a
// blank line gives an empty row, so the caller has to check the number of rows and the length of
// each; a file that cannot be opened gives no rows at all.
std::vector<std::vector<double>> read_rows(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::vector<double>> rows;
    for (std::string line; std::getline(in, line);) {
        std::istringstream numbers(line);
        rows.emplace_back();
        for (double value; numbers >> value;) rows.back().push_back(value);
    }
    return rows;
}

// Counts line feeds, so a last line without one is not counted. The tests use it as the number of
// beads in a structure file, one line each, or of beads plus the header in a bead table.
int line_count(const std::string& text) {
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

// The masked column of the bead table -targets writes beside its matrix.
std::vector<bool> masked_beads(const std::string& bead_table) {
    std::vector<bool> masked;
    std::istringstream lines(read_file(bead_table));
    std::string line;
    std::getline(lines, line);  // header
    while (std::getline(lines, line)) {
        std::vector<std::string> fields;
        std::istringstream cells(line);
        for (std::string cell; std::getline(cells, cell, '\t');) fields.push_back(cell);
        masked.push_back(fields.at(5) == "yes");
    }
    return masked;
}

// Every pair of two bins with data has a finite positive target, symmetric; a pair with a masked
// bin has none (0): nothing is invented for a bin without data.
void expect_complete_targets(const std::string& path, std::size_t beads) {
    const auto rows = read_rows(path);
    const std::vector<bool> masked = masked_beads(path + ".beads.tsv");
    ASSERT_EQ(rows.size(), beads) << path;
    ASSERT_EQ(masked.size(), beads) << path;
    for (std::size_t i = 0; i < beads; ++i) {
        ASSERT_EQ(rows[i].size(), beads) << path;
        for (std::size_t j = 0; j < beads; ++j) {
            if (i == j || masked[i] || masked[j]) {
                EXPECT_EQ(rows[i][j], 0.0) << path << " " << i << " " << j;
            } else {
                EXPECT_TRUE(std::isfinite(rows[i][j]) && rows[i][j] > 0.0) << path << " " << i << " " << j;
                EXPECT_EQ(rows[i][j], rows[j][i]);
            }
        }
    }
}

// A rerun from the -targets files anneals every bead with data as the contact run did; the beads
// of masked bins, which carry no target, only the contact run places between their flanks.
void expect_same_beads_with_data(const std::string& rerun, const std::string& run, const std::string& beads) {
    const std::vector<bool> masked = masked_beads(beads);
    std::istringstream again(read_file(rerun)), first(read_file(run));
    std::string a, b;
    std::size_t bead = 0, differing = 0;
    for (; std::getline(again, a) && std::getline(first, b); ++bead) {
        ASSERT_LT(bead, masked.size()) << rerun;
        if (masked[bead])
            differing += a != b;
        else
            EXPECT_EQ(a, b) << rerun << " bead " << bead + 1;
    }
    EXPECT_EQ(bead, masked.size()) << rerun;
    EXPECT_GT(differing, 0u) << "the contact run placed no masked bead";
}

// A bead table with "." for every bin id (the fifth column).
std::string without_bin_ids(const std::string& table) {
    std::istringstream lines(table);
    std::string result, line;
    std::getline(lines, line);
    result = line + '\n';
    while (std::getline(lines, line)) {
        std::size_t at = 0;
        // Each turn moves past one more tab, so after four turns at is the start of the fifth
        // field. "60 chr2 2950000 3000000 299 no 6", with tabs between the fields, becomes the
        // same row with "." in place of 299; the header line is copied unchanged above. The row
        // must have a sixth field, since the rest is taken from the tab after the fifth.
        for (int tab = 0; tab < 4; ++tab) at = line.find('\t', at) + 1;
        result += line.substr(0, at) + "." + line.substr(line.find('\t', at)) + '\n';
    }
    return result;
}

// The code sits between double quotes on a shell command line, so it must use single quotes for
// its own strings and hold no double quote, dollar sign or backquote. The shell also turns each
// pair of backslashes into one before Python sees it.
std::string python(const std::string& code) { return "/usr/bin/python3 -c \"" + code + "\""; }

TEST(ContactRun, SingleStageOnTheSampleMcoolAndRerunFromItsTargets) {
    const temp_dir folder;
    const std::string& dir = folder.path;
    const std::string uri = source_path("examples/sample.mcool") + "::/resolutions/500000";
    const child_outcome run = run_chromlat_binary(
        {"-contacts", uri, "-chrom", "chr2", "-o", "chr2.txt", "-seed", "1", "-targets", "used.txt"}, dir);
    ASSERT_EQ(run.exit_status, 0) << run.out;
    EXPECT_NE(
        run.out.find("Target resolution: 0.5 Mb. A structure with 20 beads will be generated.\n"
                     "Reading Hi-C data and generating the delta matrix.\n"
                     "Generating 500 kb structure\n"
                     "Contacts: 20 bins, 1 masked; 13.1579% of pairs without contacts; pairs with fewer "
                     "than 3 contacts given a target by shortest paths; balanced by the file's weights "
                     "\"weight\".\nExponent: alpha "),
        std::string::npos)
        << run.out;
    EXPECT_EQ(line_count(read_file(dir + "/chr2.txt")), 20);
    expect_complete_targets(dir + "/used.txt", 20);
    const std::string beads = read_file(dir + "/used.txt.beads.tsv");
    const std::string head =
        "bead\tchrom\tstart\tend\tbin_id\tmasked\n1\tchr2\t0\t500000\t24\tno\n"
        "2\tchr2\t500000\t1000000\t25\tno\n";
    EXPECT_EQ(beads.substr(0, head.size()), head);
    EXPECT_NE(beads.find("\n7\tchr2\t3000000\t3500000\t30\tyes\n"), std::string::npos) << beads;
    EXPECT_NE(beads.find("\n20\tchr2\t9500000\t9730000\t43\tno\n"), std::string::npos) << beads;
    EXPECT_EQ(line_count(beads), 21);

    const child_outcome rerun =
        run_chromlat_binary({"-i", "used.txt", "-finish", "1", "-o", "again.txt", "-seed", "1"}, dir);
    ASSERT_EQ(rerun.exit_status, 0) << rerun.out;
    expect_same_beads_with_data(dir + "/again.txt", dir + "/chr2.txt", dir + "/used.txt.beads.tsv");
}

// The opening lines come first and once, whichever path the contacts take (the targets show them
// before their long work; BandedTargets.OpeningLinesComeOnceBeforeTheWorkOnTheContacts), and the
// lines about the inputs follow them.
TEST(ContactRun, OpeningLinesFirstAndOnceOnEveryPath) {
    const temp_dir folder;
    const std::string uri = source_path("examples/sample.mcool") + "::/resolutions/50000";
    const std::vector<std::vector<std::string>> cases = {
        {"-contacts", uri, "-chrom", "chr2", "-sed", "1"},                          // dense, one stage
        {"-contacts", uri, "-chrom", "chr2", "-stages", "2", "-refine", "0"},       // dense, two stages
        {"-contacts", uri, "-chrom", "chr2", "-stages", "2"},                       // banded
        {"-contacts", uri, "-chrom", "chr2", "-alpha", "auto", "-holdout", "0.1"},  // chosen, held out
    };
    for (std::vector<std::string> args : cases) {
        for (const char* more : {"-o", "out.txt", "-seed", "2", "-t", "1"}) args.push_back(more);
        const child_outcome run = run_chromlat_binary(args, folder.path);
        ASSERT_EQ(run.exit_status, 0) << run.out;
        EXPECT_EQ(run.out.rfind("Target resolution: 0.05 Mb. A structure ", 0), 0u) << run.out;
        EXPECT_EQ(run.out.find("Target resolution:", 1), std::string::npos) << run.out;
        const std::size_t generating = run.out.find("\nGenerating ");
        EXPECT_LT(generating, run.out.find("\nContacts: 195 bins")) << run.out;
        if (args[4] == "-sed") {
            EXPECT_LT(run.out.find("Warning: unknown option -sed ignored\n"), run.out.find("\nContacts: "))
                << run.out;
        }
    }
}

TEST(ContactRun, TwoStagesOnThe50kbGroupAndRerunFromItsTargets) {
    const temp_dir folder;
    const std::string& dir = folder.path;
    const std::string uri = source_path("examples/sample.mcool") + "::/resolutions/50000";
    // Without the finish: its bond limits hold the beads with data to the beads without, which only the
    // contact run places, so a finished rerun from -i may step differently.
    const child_outcome run =
        run_chromlat_binary({"-contacts", uri, "-chrom", "chr2", "-res", "0.05", "-o", "fine.txt", "-seed",
                             "1", "-targets", "t.txt", "-finish", "0", "-stages", "2"},
                            dir);
    ASSERT_EQ(run.exit_status, 0) << run.out;
    EXPECT_NE(run.out.find("A structure at 500 kb resolution with 20 beads will be generated first and then "
                           "extended to 195 beads."),
              std::string::npos);
    EXPECT_NE(run.out.find("\nExponent: alpha 3, from the number of stages (2 in one stage, 3 in two).\n"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("Fine-tuning started.\nRefinement started:"), std::string::npos) << run.out;
    EXPECT_EQ(line_count(read_file(dir + "/fine.txt")), 195);
    expect_complete_targets(dir + "/t.txt", 195);
    expect_complete_targets(dir + "/t.txt.coarse.txt", 20);
    // Fine beads name their coarse bead; bins 300 to 309 are masked, and so is the coarse bead of them.
    const std::string fine = read_file(dir + "/t.txt.beads.tsv");
    EXPECT_EQ(fine.substr(0, fine.find('\n') + 1), "bead\tchrom\tstart\tend\tbin_id\tmasked\tcoarse_bead\n");
    for (const char* line :
         {"\n60\tchr2\t2950000\t3000000\t299\tno\t6\n", "\n61\tchr2\t3000000\t3050000\t300\tyes\t7\n",
          "\n195\tchr2\t9700000\t9730000\t434\tno\t20\n"})
        EXPECT_NE(fine.find(line), std::string::npos) << line;
    const std::string coarse = read_file(dir + "/t.txt.coarse.txt.beads.tsv");
    EXPECT_EQ(coarse.substr(0, coarse.find('\n') + 1), "bead\tchrom\tstart\tend\tbin_id\tmasked\n");
    for (const char* line :
         {"\n7\tchr2\t3000000\t3500000\t300\tyes\n", "\n20\tchr2\t9500000\t9730000\t430\tno\n"})
        EXPECT_NE(coarse.find(line), std::string::npos) << line;

    const child_outcome rerun = run_chromlat_binary({"-res", "0.05", "-i2", "t.txt.coarse.txt", "-i", "t.txt",
                                                     "-refine", "segments", "-o", "again.txt", "-seed", "1"},
                                                    dir);
    ASSERT_EQ(rerun.exit_status, 0) << rerun.out;
    expect_same_beads_with_data(dir + "/again.txt", dir + "/fine.txt", dir + "/t.txt.beads.tsv");
}

// Each case's -o file: every number with three decimals after the finish, the same file on 1 and on
// 4 threads, and the finish's line, time and parameter; -finish 0 keeps the lattice's whole numbers.
TEST(ContactRun, FinishWritesDecimalsAndTheSameChainOnAnyThreads) {
    const temp_dir folder;
    const std::string uri = source_path("examples/sample.mcool") + "::/resolutions/";
    struct Case {
        std::vector<std::string> args;
        bool finished;
    };
    const Case cases[] = {{{"-contacts", uri + "500000", "-chrom", "chr2"}, true},
                          {{"-contacts", uri + "500000", "-chrom", "chr2", "-finish", "0"}, false},
                          {{"-contacts", uri + "50000", "-chrom", "chr2"}, true}};
    for (const Case& c : cases) {
        std::string files[2];
        for (int k = 0; k < 2; ++k) {
            std::vector<std::string> args = c.args;
            for (const char* more : {"-o", "out.txt", "-seed", "3", "-report", "run.json", "-threads"})
                args.push_back(more);
            args.push_back(k == 0 ? "1" : "4");
            const child_outcome run = run_chromlat_binary(args, folder.path);
            ASSERT_EQ(run.exit_status, 0) << run.out;
            EXPECT_EQ(run.out.find("Continuous finish: ") != std::string::npos, c.finished) << run.out;
            files[k] = read_file(folder.path + "/out.txt");
            const nlohmann::json report = nlohmann::json::parse(read_file(folder.path + "/run.json"));
            EXPECT_EQ(report["parameters"].contains("finish"), c.finished);
            EXPECT_EQ(report["wall_time_seconds"].contains("finish"), c.finished);
        }
        EXPECT_EQ(files[0], files[1]);
        std::istringstream lines(files[0]);
        std::string line;
        while (std::getline(lines, line)) {
            std::istringstream fields(line);
            std::string field;
            if (c.args[1].find("500000") == std::string::npos) fields >> field;  // the two-stage index
            for (int axis = 0; axis < 3 && fields >> field; ++axis) {
                const std::size_t point = field.find('.');
                EXPECT_EQ(point == std::string::npos ? 0 : field.size() - point - 1, c.finished ? 3u : 0u)
                    << line;
            }
        }
    }
}

// The refinement moves segments of the chain on the threads by a schedule the seed fixes: on 1 and
// on 8 threads every file of the run is the same, byte for byte; the console and the report differ
// only in the times and the thread count. -refine 1 keeps the one-bead cooling and the -threads then
// change nothing either.
TEST(ContactRun, RefinedInSegmentsTheSameFilesOnOneAndEightThreads) {
    const temp_dir folder;
    const std::string uri = source_path("examples/sample.mcool") + "::/resolutions/50000";
    const char* const files[] = {"out.txt", "out.cif", "out.pdb", "out.tsv", "out.png"};
    for (const char* refine : {"auto", "segments", "1"}) {
        std::vector<std::string> outputs[2];
        for (int k = 0; k < 2; ++k) {
            const child_outcome run = run_chromlat_binary(
                {"-contacts", uri,       "-chrom",  "chr1",     "-stages",  "2",
                 "-refine",   refine,    "-seed",   "5",        "-o",       "out.txt",
                 "-cif",      "out.cif", "-pdb",    "out.pdb",  "-table",   "out.tsv",
                 "-png",      "out.png", "-report", "run.json", "-threads", k == 0 ? "1" : "8"},
                folder.path);
            ASSERT_EQ(run.exit_status, 0) << run.out;
            EXPECT_NE(run.out.find("Refinement is done: 31 levels, 148800 moves, "), std::string::npos)
                << run.out;
            for (const char* file : files) outputs[k].push_back(read_file(folder.path + "/" + file));
            const nlohmann::json report = nlohmann::json::parse(read_file(folder.path + "/run.json"));
            EXPECT_EQ(report["parameters"]["refine_segments"], std::string(refine) != "1") << refine;
        }
        for (std::size_t f = 0; f < outputs[0].size(); ++f) {
            EXPECT_FALSE(outputs[0][f].empty()) << files[f];
            EXPECT_EQ(outputs[0][f], outputs[1][f]) << files[f] << " with -refine " << refine;
        }
    }
}

// Writes a number as a stream does by default, with six significant digits and no trailing zeros,
// so that 2.0 becomes "2" and can be compared with the console text.
std::string shown_number(double value) {
    std::ostringstream text;
    text << value;
    return text.str();
}

// Returns the line without its line feeds, or an empty string when there is none. The search
// includes the line feed before the word, so "Exponent: " in the middle of another line is not
// taken for it.
std::string exponent_line(const std::string& transcript) {
    const std::size_t start = transcript.find("\nExponent: ");
    if (start == std::string::npos) return "";
    return transcript.substr(start + 1, transcript.find('\n', start + 1) - start - 1);
}

// The default exponent is 2; -alpha auto hides its pairs from a seed of its own: every -seed, and so every
// run of an ensemble, gets the same exponent. The console line and the report say the same.
TEST(ContactRun, ExponentChosenOnceWhateverTheSeedAndReported) {
    const temp_dir folder;
    const std::string uri = source_path("examples/sample.mcool") + "::/resolutions/500000";
    std::vector<std::string> lines;
    for (const char* seed : {"1", "2"}) {
        const child_outcome run = run_chromlat_binary({"-contacts", uri, "-chrom", "chr1", "-alpha", "auto",
                                                       "-o", "out.txt", "-seed", seed, "-report", "r.json"},
                                                      folder.path);
        ASSERT_EQ(run.exit_status, 0) << run.out;
        lines.push_back(exponent_line(run.out));
        EXPECT_LT(run.out.find("\nContacts: "), run.out.find("\nExponent: "));
    }
    EXPECT_EQ(lines[0], lines[1]);
    ASSERT_EQ(lines[0].find("Exponent: alpha "), 0u) << lines[0];
    EXPECT_NE(lines[0].find(", chosen by held-out prediction (-Spearman of hidden contacts: alpha 1.5 "),
              std::string::npos)
        << lines[0];
    const nlohmann::json report = nlohmann::json::parse(read_file(folder.path + "/r.json"));
    const double chosen = report["contact_alpha"]["alpha"].get<double>();
    EXPECT_EQ(lines[0].substr(0, lines[0].find(',')), "Exponent: alpha " + shown_number(chosen));
    EXPECT_EQ(report["contact_alpha"]["chosen_by"], "held-out prediction");
    EXPECT_EQ(report["contact_alpha"]["held_out_scores"].size(), 3u);

    const child_outcome given =
        run_chromlat_binary({"-contacts", uri, "-chrom", "chr1", "-alpha", "by-stages", "-o", "out.txt",
                             "-seed", "1", "-report", "r.json"},
                            folder.path);
    ASSERT_EQ(given.exit_status, 0) << given.out;
    EXPECT_EQ(exponent_line(given.out),
              "Exponent: alpha 2, from the number of stages (2 in one stage, 3 in two).");
    const nlohmann::json given_report = nlohmann::json::parse(read_file(folder.path + "/r.json"));
    EXPECT_EQ(given_report["contact_alpha"]["alpha"], 2.0);
    EXPECT_EQ(given_report["contact_alpha"]["chosen_by"], "number of stages");
}

// By default the single-stage exponent follows the share of pairs without contacts: 2 on denser
// maps, 1.5 halfway between 85 and 95 %, 1 beyond; two stages keep 3.
TEST(ContactRun, DefaultExponentFallsOnSparseMaps) {
    const temp_dir folder;
    std::string chain, sparse;  // 20 bins measured between neighbours: 90 % of pairs without contacts
    for (int i = 0; i + 1 < 20; ++i) chain += std::to_string(i) + " " + std::to_string(i + 1) + " 4\n";
    for (int i = 0; i + 1 < 40; ++i) sparse += std::to_string(i) + " " + std::to_string(i + 1) + " 4\n";
    write_file(folder.path + "/chain.txt", chain);
    write_file(folder.path + "/sparse.txt", sparse);  // 95 %
    const std::string rule = ", from the share of pairs without contacts (2 up to 85%, 1 from 95%).";
    const struct {
        std::vector<std::string> args;
        std::string line;
        double alpha;
    } cases[] = {
        {{"-contacts", "chain.txt"}, "Exponent: alpha 1.5" + rule, 1.5},
        {{"-contacts", "sparse.txt"}, "Exponent: alpha 1" + rule, 1.0},
        {{"-contacts", source_path("examples/sample.mcool") + "::/resolutions/500000", "-chrom", "chr1"},
         "Exponent: alpha 2" + rule,
         2.0},
        {{"-contacts", "sparse.txt", "-stages", "2"},
         "Exponent: alpha 3, from the number of stages (2 in one stage, 3 in two).",
         3.0},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"-o", "out.txt", "-seed", "1", "-report", "r.json"});
        const child_outcome run = run_chromlat_binary(args, folder.path);
        ASSERT_EQ(run.exit_status, 0) << run.out;
        EXPECT_EQ(exponent_line(run.out), c.line);
        const nlohmann::json report = nlohmann::json::parse(read_file(folder.path + "/r.json"));
        EXPECT_NEAR(report["contact_alpha"]["alpha"].get<double>(), c.alpha, 1e-12) << c.line;
        EXPECT_EQ(report["contact_alpha"]["chosen_by"],
                  c.alpha == 3.0 ? "number of stages" : "share of pairs without contacts")
            << c.line;
    }
}

// The bin size of a cooler sets the stages and every size the transcript names; -stages chooses
// the stages outright. Before, every one of these said 500 kb (or -res's size) whatever the bins.
TEST(ContactRun, BinSizeOfTheCoolerSetsStagesAndSizes) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::vector<std::string> present;
        std::vector<std::string> absent;
        int beads;  // lines of the -o file
    };
    const std::string mcool = source_path("examples/sample.mcool") + "::/resolutions/";
    const std::vector<Case> cases = {
        {"50 kb without -res, 195 bins: one stage, the chain too short for two",
         {"-contacts", mcool + "50000", "-chrom", "chr2"},
         {"Target resolution: 0.05 Mb. A structure with 195 beads will be generated.\n"},
         {"500 kb"},
         195},
        {"50 kb with -stages 2",
         {"-contacts", mcool + "50000", "-chrom", "chr2", "-stages", "2"},
         {"Target resolution: 0.05 Mb. A structure at 500 kb resolution with 20 beads will be generated "
          "first "
          "and then extended to 195 beads.\n",
          "\nExpansion: ", " of 19 segments had beads the preferred random walk could not place; "},
         {"segments cannot be expanded", "Segment "},
         195},
        {"50 kb in one stage",
         {"-contacts", mcool + "50000", "-chrom", "chr2", "-stages", "1"},
         {"Target resolution: 0.05 Mb. A structure with 195 beads will be generated.\n",
          "Generating 50 kb structure\n", "\n50 kb structure has been generated\n"},
         {"500 kb"},
         195},
        {"100 kb: coarse beads of 1 Mb, a line per segment with -verbose 1",
         {"-contacts", mcool + "100000", "-chrom", "chr2", "-e", "0.05", "-verbose", "1", "-stages", "2"},
         {"A structure at 1000 kb resolution with 10 beads will be generated first and then extended to 98 "
          "beads.\n",
          "Generating 1000 kb structure.\n",
          "A structure at 1000 kb resolution has been generated. Expanding the beads",
          "\nSegment 9 of 9: 3 beads put on the straight line to its end.\nExpansion: 3 of 9 segments had "
          "beads the preferred random walk could not place; 6 beads were put on the straight line instead "
          "(usually harmless; a larger -e than 0.05 spreads the anchors).\n"},
         {"500 kb", "segments cannot be expanded"},
         98},
        {"500 kb in two stages",
         {"-contacts", mcool + "500000", "-chrom", "chr1", "-stages", "2"},
         {"Target resolution: 0.5 Mb. A structure at 5000 kb resolution with 3 beads will be generated first "
          "and then extended to 24 beads.\n"},
         {},
         24},
        {"250 kb with a -res that agrees: one stage",
         {"-contacts", mcool + "250000", "-chrom", "chr2", "-res", "0.25"},
         {"Generating 250 kb structure\n", "\n250 kb structure has been generated\n"},
         {},
         39},
    };
    for (const Case& c : cases) {
        const temp_dir folder;
        std::vector<std::string> args = c.args;
        for (const char* arg : {"-o", "out.txt", "-seed", "1"}) args.push_back(arg);
        const child_outcome run = run_chromlat_binary(args, folder.path);
        ASSERT_EQ(run.exit_status, 0) << c.name << run.out;
        for (const std::string& text : c.present)
            EXPECT_NE(run.out.find(text), std::string::npos) << c.name << "\n" << run.out;
        for (const std::string& text : c.absent)
            EXPECT_EQ(run.out.find(text), std::string::npos) << c.name << "\n" << run.out;
        EXPECT_EQ(line_count(read_file(folder.path + "/out.txt")), c.beads) << c.name;
    }
}

// A shell command line in dir, its standard output (and error) kept in dir/console.
struct Shell_run {
    // The exit status of the command, or -1 when the shell did not exit by itself, for instance
    // when a signal ended it.
    int status;
    std::string out;
};

// std::system uses /bin/sh, which need not know process substitution, so the command is handed to
// bash by name. It stands between single quotes and so must not contain one. The status is that of
// the last program in a pipeline: the one under test has to come last, and a failure further left
// in the pipe goes unseen.
Shell_run run_in_shell(const std::string& dir, const std::string& command) {
    const std::string line = "cd '" + dir + "' && /bin/bash -c '" + command + "' >console 2>&1";
    const int status = std::system(line.c_str());
    return Shell_run{WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_file(dir + "/console")};
}

// Standard input, pipes and process substitution are read once, compressed or not; a cooler
// cannot come through a pipe. Before, "<(cat pairs.txt)" read 0 bins, "-" was an open error,
// and a gzip file was refused at its first byte.
TEST(ContactRun, PipesAndCompressedTextAreReadOnce) {
    const temp_dir folder;
    const std::string& dir = folder.path;
    // Four bins with five of their six pairs; the pair 0-3 is absent, which is the 16.6667% in the
    // expected text.
    write_file(dir + "/pairs.txt", "0 1 8\n0 2 1\n1 2 8\n1 3 1\n2 3 8\n");
    // The option -k keeps pairs.txt next to pairs.txt.gz, as the cases below read both.
    ASSERT_EQ(std::system(("gzip -kn '" + dir + "/pairs.txt'").c_str()), 0);
    const std::string program = "\"" + std::string(CHROMLAT_BINARY) + "\"";
    const std::string args = " -balance 0 -o out.txt -seed 4";
    const std::string read = "Contacts: 4 bins, 0 masked; 16.6667% of pairs without contacts;";
    struct Case {
        std::string command;
        std::string expected;  // a part of the console text
        int status;
    };
    const std::string cool = source_path("examples/sample.cool");
    // The first five cases bring the same pairs by different routes and must all end in the same
    // "Contacts:" line. The last two send a cooler through a pipe and are refused. In the first of
    // them the expected text starts after the file name, because the name that bash gives to a
    // process substitution is not fixed; in the other the name is "-" and can be written out.
    const std::vector<Case> cases{
        {"cat pairs.txt | " + program + " -contacts -" + args, read, 0},
        {program + " -contacts - < pairs.txt" + args, read, 0},
        {program + " -contacts <(cat pairs.txt)" + args, read, 0},
        {program + " -contacts /dev/stdin" + args + " < pairs.txt.gz", read, 0},
        {"gzip -dc pairs.txt.gz | gzip | " + program + " -contacts -" + args, read, 0},
        {program + " -contacts <(cat " + cool + ") -chrom chr2" + args,
         " >is a cooler (HDF5) read through a pipe or standard input; a cooler is read in place: give the "
         "path "
         "of the file\n",
         1},
        {"gzip -c " + cool + " | " + program + " -contacts - -chrom chr2" + args,
         "File :< - >is a gzip-compressed cooler; a cooler (HDF5) is read uncompressed: gunzip it first\n",
         1},
    };
    for (const Case& c : cases) {
        // Removes the result of the case before, so that a file found afterwards was made by this
        // run and its absence after a refusal means something.
        std::remove((dir + "/out.txt").c_str());
        const Shell_run run = run_in_shell(dir, c.command);
        EXPECT_EQ(run.status, c.status) << c.command << "\n" << run.out;
        EXPECT_NE(run.out.find(c.expected), std::string::npos) << c.command << "\n" << run.out;
        // Ties the file to the expected status: a successful run must leave out.txt and a refused
        // one must not create it.
        EXPECT_EQ(file_exists(dir + "/out.txt"), c.status == 0) << c.command;
        if (c.status == 0) {
            EXPECT_EQ(line_count(read_file(dir + "/out.txt")), 4) << c.command;
        }
    }
}

// What cooler prints: a pair list of one chromosome numbers its bins across the genome (its chain
// begins at its first bin, and a warning says so), and BG2 from `cooler dump --join` gives the cooler's own
// bins, so the same run from the two holds the same targets, bead table and structure.
TEST(ContactRun, CoolerDumpsReadAsTheCooler) {
    const temp_dir folder;
    const std::string& dir = folder.path;
    const std::string mcool = source_path("examples/sample.mcool");
    const std::string dump = "cooler dump " + mcool + "::/resolutions/";
    ASSERT_EQ(run_in_shell(dir, dump + "500000 -r chr2 > ids.txt").status, 0);
    ASSERT_EQ(run_in_shell(dir, dump + "50000 --join | gzip > all.bg2.gz").status, 0);
    ASSERT_EQ(run_in_shell(dir, dump + "50000 --join --balanced -r chr2 > chr2.bg2").status, 0);

    const child_outcome ids =
        run_chromlat_binary({"-contacts", "ids.txt", "-o", "ids_out.txt", "-seed", "1"}, dir);
    ASSERT_EQ(ids.exit_status, 0) << ids.out;
    EXPECT_NE(ids.out.find("Contacts: 20 bins, 1 masked;"), std::string::npos) << ids.out;
    EXPECT_NE(ids.out.find("\nWarning: File :< ids.txt >names no bin below 24, so its chain begins at bin 24 "
                           "(cooler dump -r numbers the bins of a chromosome across the whole genome; cooler "
                           "dump --join gives positions instead)\n"),
              std::string::npos)
        << ids.out;

    // Two stages for all: a BG2 file's stages follow its bin size alone, a cooler's also its length.
    const std::vector<std::string> same{"-chrom", "chr2:0-5000000", "-balance", "0", "-seed",
                                        "1",      "-stages",        "2"};
    auto run_from = [&](const std::string& contacts, const std::string& name) {
        std::vector<std::string> args{"-contacts",   contacts,   "-o",
                                      name + ".txt", "-targets", name + "_t.txt"};
        args.insert(args.end(), same.begin(), same.end());
        const child_outcome run = run_chromlat_binary(args, dir);
        EXPECT_EQ(run.exit_status, 0) << name << run.out;
        EXPECT_NE(run.out.find("Target resolution: 0.05 Mb. A structure at 500 kb resolution with 10 beads"),
                  std::string::npos)
            << name << run.out;
    };
    run_from(mcool + "::/resolutions/50000", "cooler");
    run_from("all.bg2.gz", "bg2");
    run_from("chr2.bg2", "balanced_bg2");
    for (const char* name : {"bg2", "balanced_bg2"}) {
        const std::string prefix = dir + "/" + name;
        EXPECT_EQ(read_file(prefix + "_t.txt"), read_file(dir + "/cooler_t.txt")) << name;
        // BG2 names its bins by place, not by the cooler's ids: bin_id is "." there.
        EXPECT_EQ(read_file(prefix + "_t.txt.beads.tsv"),
                  without_bin_ids(read_file(dir + "/cooler_t.txt.beads.tsv")))
            << name;
        EXPECT_EQ(read_file(prefix + ".txt"), read_file(dir + "/cooler.txt")) << name;
    }
    const child_outcome several = run_chromlat_binary({"-contacts", "all.bg2.gz", "-o", "x.txt"}, dir);
    EXPECT_EQ(several.exit_status, 1);
    EXPECT_EQ(
        several.out,
        "File :< all.bg2.gz >holds 3 chromosomes (chr1, chr2, chrX); choose one with -chrom NAME or -chrom "
        "NAME:START-END\n");
    const child_outcome against =
        run_chromlat_binary({"-contacts", "chr2.bg2", "-res", "0.5", "-chrom", "chr2", "-o", "x.txt"}, dir);
    EXPECT_EQ(against.exit_status, 1);
    EXPECT_EQ(
        against.out,
        "File :< chr2.bg2 >has bins of 50 kb, but -res 0.5 asks for 500 kb; leave -res out to use the file's "
        "bin size (-stages 1 or 2 chooses the stages)\n");
}

TEST(ContactRun, CompletionOfDistanceInputIsOptIn) {
    const temp_dir folder;
    const std::string& dir = folder.path;
    // A chain of four beads with the pairs 0-2 and 1-3 left at 0. Each stands twice in the matrix,
    // which makes the 4 off-diagonal entries of the warning. The pair 0-3 is given as 6, less than
    // the 2 + 3 + 2 = 7 of the path along the chain.
    write_file(dir + "/in.txt", "0 2 0 6\n2 0 3 0\n0 3 0 2\n6 0 2 0\n");
    const child_outcome plain =
        run_chromlat_binary({"-i", "in.txt", "-o", "a.txt", "-seed", "2", "-targets", "t0.txt"}, dir);
    ASSERT_EQ(plain.exit_status, 0) << plain.out;
    // Without -complete the zeros stay zeros, and the matrix is written back digit for digit as it
    // was read.
    EXPECT_EQ(read_file(dir + "/t0.txt"), read_file(dir + "/in.txt"));
    // With -complete 1 the two open pairs become 2 + 3 = 5 and 3 + 2 = 5, while the measured 6 is
    // kept as it is.
    const child_outcome completed = run_chromlat_binary(
        {"-i", "in.txt", "-o", "b.txt", "-seed", "2", "-complete", "1", "-targets", "t1.txt"}, dir);
    ASSERT_EQ(completed.exit_status, 0) << completed.out;
    // measured targets stay; 0-2 and 1-3 take the shortest paths over the measured ones
    EXPECT_EQ(read_file(dir + "/t1.txt"), "0 2 5 6\n2 0 3 5\n5 3 0 2\n6 5 2 0\n");
    EXPECT_EQ(plain.out.find("Warning: File :< in.txt >has 4 off-diagonal targets"),
              plain.out.find("Warning"));
    EXPECT_EQ(completed.out.find("Warning"), std::string::npos);
    // A distance matrix names no chromosome or positions, so there is nothing to put into a bead
    // table and none is written.
    EXPECT_FALSE(file_exists(dir + "/t1.txt.beads.tsv"));
}

TEST(ContactRun, TextContactForms) {
    const temp_dir folder;
    const std::string& dir = folder.path;
    // The same contacts in two forms. The matrix also holds 9 on its diagonal, which the list
    // leaves out; since the expected targets are equal, a bin's contacts with itself have no
    // effect on them here.
    write_file(dir + "/dense.txt", "9 8 1 0\n8 9 8 1\n1 8 9 8\n0 1 8 9\n");
    // A count of 1 is below the 5 contacts that a pair needs for a target of its own, so the pairs
    // 0-2 and 1-3 get theirs from the path over two neighbours, 2.5 + 2.5 = 5.
    write_file(dir + "/pairs.txt", "0 1 8\n0 2 1\n1 2 8\n1 3 1\n2 3 8\n");
    for (const char* name : {"dense.txt", "pairs.txt"}) {
        const child_outcome run = run_chromlat_binary(
            {"-contacts", name, "-balance", "0", "-o", "out.txt", "-seed", "4", "-targets", "t.txt"}, dir);
        ASSERT_EQ(run.exit_status, 0) << run.out;
        EXPECT_NE(run.out.find("Contacts: 4 bins, 0 masked; 16.6667% of pairs without contacts;"),
                  std::string::npos)
            << run.out;
        // 8 -> 2.5 lattice units; 1 -> 5; the pair without contacts walks 2.5 + 2.5 + 2.5
        EXPECT_EQ(read_file(dir + "/t.txt"), "0 2.5 5 7.5\n2.5 0 2.5 5\n5 2.5 0 2.5\n7.5 5 2.5 0\n") << name;
        EXPECT_EQ(line_count(read_file(dir + "/out.txt")), 4);
    }
}

TEST(ContactRun, MostlyMaskedInputIsWarnedAboutAndItsEmptyPairsCountOverAllBins) {
    const temp_dir folder;
    const std::string& dir = folder.path;
    // bins 3 and 4 hold no contact: 2 of 4 bins masked, 1 of 6 pairs measured
    write_file(dir + "/half.txt", "9 8 0 0\n8 9 0 0\n0 0 0 0\n0 0 0 0\n");
    write_file(dir + "/quarter.txt", "9 8 1 0\n8 9 8 0\n1 8 9 0\n0 0 0 0\n");
    const child_outcome half =
        run_chromlat_binary({"-contacts", "half.txt", "-balance", "0", "-o", "a.txt", "-seed", "4"}, dir);
    ASSERT_EQ(half.exit_status, 0) << half.out;
    EXPECT_NE(half.out.find(
                  "Contacts: 4 bins, 2 masked; 83.3333% of pairs without contacts; pairs with fewer than 3 "
                  "contacts given a target by shortest paths; raw counts, not balanced.\nExponent: alpha 2, "
                  "from the share of pairs "
                  "without contacts (2 up to 85%, 1 from 95%).\n"
                  "Warning: 2 of 4 bins (50%) are masked (no "
                  "weight or no contacts); their beads follow the chain, not the data\n"),
              std::string::npos)
        << half.out;
    const child_outcome quarter =
        run_chromlat_binary({"-contacts", "quarter.txt", "-balance", "0", "-o", "b.txt", "-seed", "4"}, dir);
    ASSERT_EQ(quarter.exit_status, 0) << quarter.out;
    EXPECT_NE(quarter.out.find("Contacts: 4 bins, 1 masked; 50% of pairs without contacts;"),
              std::string::npos)
        << quarter.out;
    EXPECT_EQ(quarter.out.find("Warning"), std::string::npos) << quarter.out;
}

// One refused run. The name becomes part of the test's name, so it must consist of letters, digits
// and underscores and be unique within its table.
struct Refusal {
    const char* name;
    // SAMPLE: examples/sample.cool, MCOOL: examples/sample.mcool, BAD: the folder of bad files,
    // DIR: the run's folder
    std::vector<std::string> args;
    // Compared as a whole, not searched for, so an extra line such as a progress note printed
    // before the refusal fails the test as well.
    std::string message;  // the whole console text, with the same words replaced
};

std::vector<Refusal> refusals() {
    const std::vector<std::string> out{"-o", "DIR/out.txt", "-targets", "DIR/t.txt"};
    auto with = [&](std::vector<std::string> args) {
        args.insert(args.end(), out.begin(), out.end());
        return args;
    };
    return {
        {"contacts_and_i", with({"-contacts", "SAMPLE", "-i", "BAD/m.txt"}),
         "Give either -i (target distances) or -contacts (contact counts), not both\n"},
        {"contacts_and_i2", with({"-contacts", "SAMPLE", "-i2", "BAD/m.txt", "-res", "0.05"}),
         "-i2 cannot be used with -contacts: the coarse targets are made from the same contacts\n"},
        {"chrom_without_contacts", with({"-i", "BAD/m.txt", "-chrom", "chr2"}),
         "-chrom selects a chromosome of a -contacts cooler file; there is no -contacts\n"},
        {"chrom_with_text", with({"-contacts", "BAD/pairs.txt", "-chrom", "chr2"}),
         "File :< BAD/pairs.txt >is a text contact matrix; -chrom selects a chromosome of a cooler file "
         "only\n"},
        {"alpha_zero", with({"-contacts", "SAMPLE", "-chrom", "chr2", "-alpha", "0"}),
         "The -alpha value must be by-zeros, by-stages, auto or a positive number, not 0\n"},
        {"alpha_negative", with({"-contacts", "SAMPLE", "-chrom", "chr2", "-alpha", "-2"}),
         "The -alpha value must be by-zeros, by-stages, auto or a positive number, not -2\n"},
        {"alpha_nan", with({"-contacts", "SAMPLE", "-chrom", "chr2", "-alpha", "nan"}),
         "The -alpha value must be by-zeros, by-stages, auto or a positive number, not nan\n"},
        {"alpha_text", with({"-contacts", "SAMPLE", "-chrom", "chr2", "-alpha", "steep"}),
         "The -alpha value must be by-zeros, by-stages, auto or a positive number, not steep\n"},
        {"balance_two", with({"-contacts", "SAMPLE", "-chrom", "chr2", "-balance", "2"}),
         "The -balance value must be 1, 0 or limited, not \"2\"\n"},
        {"balance_that_wraps_to_one",
         with({"-contacts", "SAMPLE", "-chrom", "chr2", "-balance", "4294967297"}),
         "The -balance value must be 1, 0 or limited, not \"4294967297\"\n"},
        {"expansion_beyond_the_written_digits",
         with({"-contacts", "MCOOL::/resolutions/50000", "-chrom", "chr2", "-res", "0.05", "-e", "1e12",
               "-stages", "2"}),
         "The -e value 1e+12 scales the 500 kb chain of 20 beads to coordinates up to 50 x 1e+12 x 20 = "
         "1e+15, where the output's six digits no longer tell beads apart; use -e below 1000\n"},
        {"complete_yes", with({"-contacts", "SAMPLE", "-chrom", "chr2", "-complete", "yes"}),
         "The -complete value must be 1, 0 or auto, not \"yes\"\n"},
        {"bad_region", with({"-contacts", "SAMPLE", "-chrom", "chr2:5-1"}),
         "The -chrom value chr2:5-1 is neither NAME, NAME:START nor NAME:START-END with START < END in base "
         "pairs (k, M and G suffixes allowed)\n"},
        {"mcool_without_group", with({"-contacts", "MCOOL"}),
         "File :< MCOOL >holds several resolutions; name one as MCOOL::/resolutions/N, N one of 50000, "
         "100000, 250000, "
         "500000\n"},
        {"unknown_resolution", with({"-contacts", "MCOOL::/resolutions/7", "-chrom", "chr2"}),
         "File :< MCOOL >has no resolution 7; its resolutions are 50000, 100000, 250000, 500000\n"},
        {"several_chromosomes", with({"-contacts", "SAMPLE"}),
         "File :< SAMPLE >holds 3 chromosomes (chr1, chr2, chrX); choose one with -chrom NAME or -chrom "
         "NAME:START-END\n"},
        {"unknown_chromosome", with({"-contacts", "SAMPLE", "-chrom", "chr9"}),
         "File :< SAMPLE >has no chromosome chr9; its chromosomes are chr1, chr2, chrX\n"},
        {"region_outside", with({"-contacts", "SAMPLE", "-chrom", "chr2:9000000-9730001"}),
         "File :< SAMPLE >the region chr2:9000000-9730001 lies outside chr2 (length 9730000)\n"},
        {"one_bin", with({"-contacts", "SAMPLE", "-chrom", "chr2:0-100"}),
         "File :< SAMPLE >the selection of chr2 holds 1 bin; a structure needs at least 2 beads\n"},
        {"only_masked_bins", with({"-contacts", "SAMPLE", "-chrom", "chr2:3000000-3500000", "-stages", "1"}),
         "File :< SAMPLE >holds no contact between two different unmasked bins\n"},
        {"no_contacts", with({"-contacts", "BAD/zeros.txt"}),
         "File :< BAD/zeros.txt >holds no contact between two different unmasked bins\n"},
        {"one_text_bin", with({"-contacts", "BAD/one.txt"}),
         "File :< BAD/one.txt >has 1 bin; a structure needs at least 2 beads\n"},
        {"two_stages_on_few_bins", with({"-contacts", "BAD/pairs.txt", "-res", "0.05"}),
         "File :< BAD/pairs.txt >has 4 bins; two stages need at least 11 (two coarse beads of 10 bins)\n"},
        {"negative_text_count", with({"-contacts", "BAD/negative.txt"}),
         "File :< BAD/negative.txt >line 2 holds a negative count\n"},
        {"truncated_hdf5", with({"-contacts", "BAD/truncated.cool", "-chrom", "chr2"}),
         "File :< BAD/truncated.cool >cannot be read as an HDF5 file: it is truncated or corrupt\n"},
        {"hdf5_not_cooler", with({"-contacts", "BAD/plain.h5"}),
         "File :< BAD/plain.h5 >is an HDF5 file but not a cooler: it has no dataset chroms/name\n"},
        {"truncated_hic", with({"-contacts", "BAD/map.hic"}),
         "File :< BAD/map.hic >is a corrupt .hic file: the header ends before its last field\n"},
        {"negative_cooler_count", with({"-contacts", "BAD/negative.cool", "-chrom", "chr1"}),
         "File :< BAD/negative.cool >holds a negative count at bins 0, 0\n"},
        {"nan_cooler_count", with({"-contacts", "BAD/nan.cool", "-chrom", "chr1"}),
         "File :< BAD/nan.cool >holds a count that is not a finite number at bins 0, 0\n"},
        {"missing_cooler", with({"-contacts", "DIR/absent.mcool::/resolutions/5"}),
         "File :< DIR/absent.mcool >open error\n"},
        {"position_too_large", with({"-contacts", "SAMPLE", "-chrom", "chr1:0-99999999999999999999"}),
         "The -chrom value chr1:0-99999999999999999999 holds a position too large: base pairs go up to "
         "9223372036854775807\n"},
        {"largest_position", with({"-contacts", "SAMPLE", "-chrom", "chr1:0-9223372036854775807"}),
         "File :< SAMPLE >the region chr1:0-9223372036854775807 lies outside chr1 (length 11980000)\n"},
        {"balancing_overflows", with({"-contacts", "BAD/huge_counts.txt"}),
         "File :< BAD/huge_counts.txt >holds counts that overflow a double when balanced; "
         "-balance 0 uses the raw counts\n"},
        {"hdf5_allocating_without_end", with({"-contacts", "BAD/heap_loop.cool"}),
         "File :< BAD/heap_loop.cool >cannot be read as a cooler file: reading it took more than 1024 MB of "
         "memory, so it is corrupt\n"},
        {"hdf5_dividing_by_zero", with({"-contacts", "BAD/chunk_rank_zero.cool"}),
         "File :< BAD/chunk_rank_zero.cool >cannot be read as a cooler file: the HDF5 library fails on it, "
         "so "
         "it is corrupt\n"},
        {"empty_resolutions", with({"-contacts", "BAD/empty_resolutions.mcool"}),
         "File :< BAD/empty_resolutions.mcool >lists no resolution under /resolutions\n"},
        {"resolutions_dataset", with({"-contacts", "BAD/resolutions_dataset.mcool::/resolutions/5"}),
         "File :< BAD/resolutions_dataset.mcool >lists no resolution under /resolutions\n"},
        {"res_against_the_file",
         with({"-contacts", "MCOOL::/resolutions/500000", "-chrom", "chr2", "-res", "0.05"}),
         "File :< MCOOL::/resolutions/500000 >has bins of 500 kb, but -res 0.05 asks for 50 kb; leave -res "
         "out "
         "to use the file's bin size (-stages 1 or 2 chooses the stages)\n"},
        {"res_in_base_pairs",
         with({"-contacts", "MCOOL::/resolutions/50000", "-chrom", "chr2", "-res", "50000"}),
         "File :< MCOOL::/resolutions/50000 >has bins of 50 kb, but -res 50000 asks for 5e+07 kb; leave -res "
         "out to use the file's bin size (-stages 1 or 2 chooses the stages)\n"},
        {"res_default_said_aloud", with({"-contacts", "SAMPLE", "-chrom", "chr2", "-res", "0.5"}),
         "File :< SAMPLE >has bins of 50 kb, but -res 0.5 asks for 500 kb; leave -res out to use the file's "
         "bin size (-stages 1 or 2 chooses the stages)\n"},
        {"e_zero_in_two_stages_of_the_file",
         with({"-contacts", "MCOOL::/resolutions/100000", "-chrom", "chr2", "-e", "0", "-stages", "2"}),
         "The -e value must be a positive number, not 0: the expansion scales the 1000 kb chain by 10 x "
         "-e\n"},
        {"stages_three", with({"-contacts", "SAMPLE", "-chrom", "chr2", "-stages", "3"}),
         "The -stages value must be 1, 2 or auto, not \"3\"\n"},
        {"verbose_two", with({"-contacts", "SAMPLE", "-chrom", "chr2", "-verbose", "2"}),
         "The -verbose value must be 0 or 1, not 2\n"},
        {"weight_column_missing",
         with({"-contacts", "BAD/hic_weights.cool", "-chrom", "chr2", "-weight", "KR2"}),
         "File :< BAD/hic_weights.cool >has no weight column KR2; the weight columns it has: KR, VC\n"},
        {"weight_column_missing_banded",
         with({"-contacts", "MCOOL::/resolutions/50000", "-chrom", "chr2", "-weight", "KR"}),
         "File :< MCOOL >has no weight column KR; the weight columns it has: weight\n"},
        {"weight_column_of_none",
         with({"-contacts", "BAD/unweighted.cool", "-chrom", "chr2", "-weight", "KR"}),
         "File :< BAD/unweighted.cool >has no weight column KR; it has no weight column\n"},
        {"weight_of_a_text_file", with({"-contacts", "BAD/pairs.txt", "-weight", "NONE"}),
         "File :< BAD/pairs.txt >is a text contact file, which holds no weights; -weight picks a weight "
         "column of a cooler or a normalization vector of a .hic file\n"},
        {"weight_without_contacts", with({"-i", "BAD/m.txt", "-weight", "KR"}),
         "-weight picks the weights of a -contacts cooler file; there is no -contacts\n"},
        {"holdout_half", with({"-contacts", "SAMPLE", "-chrom", "chr2", "-holdout", "0.5"}),
         "The -holdout value must be a share above 0 and below 0.5 (0 leaves no pair out), not 0.5\n"},
        {"holdout_negative", with({"-contacts", "SAMPLE", "-chrom", "chr2", "-holdout", "-0.1"}),
         "The -holdout value must be a share above 0 and below 0.5 (0 leaves no pair out), not -0.1\n"},
        {"holdout_nan", with({"-contacts", "SAMPLE", "-chrom", "chr2", "-holdout", "nan"}),
         "The -holdout value must be a share above 0 and below 0.5 (0 leaves no pair out), not nan\n"},
        {"holdout_without_contacts", with({"-i", "BAD/m.txt", "-holdout", "0.1"}),
         "-holdout leaves measured contacts out of the fit; there is no -contacts\n"},
    };
}

// Declared ahead because substitute needs bad_files, which in turn calls write_bad_files, and both
// are defined further down.
void write_bad_files(const std::string& dir);
const std::string& bad_files();

// Puts paths in place of the capital words, in arguments and expected messages alike, so that the
// two always name the same file.
std::string substitute(std::string text, const std::string& dir) {
    // Building this list calls bad_files whether or not the text contains BAD, so the first call
    // of substitute in the process writes the bad files, and with them needs Python and its
    // packages.
    const std::vector<std::pair<std::string, std::string>> words{
        {"MCOOL", source_path("examples/sample.mcool")},
        {"SAMPLE", source_path("examples/sample.cool")},
        {"BAD", bad_files()},
        {"DIR", dir}};
    // Each search starts again from the beginning of the text until the word is gone. A path that
    // contained its own word, such as a run folder with DIR in its name, would keep the loop going
    // for ever.
    for (const auto& [word, value] : words)
        for (std::size_t at; (at = text.find(word)) != std::string::npos;)
            text.replace(at, word.size(), value);
    return text;
}

// The bad files, most of them copies of the sample cooler spoiled with h5py; made once.
const std::string& bad_files() {
    // Static, so the folder stays for the rest of the process and is shared by the tests that name
    // a file in it. They must treat it as read-only.
    static const temp_dir folder;
    // The comma expression runs write_bad_files once, when the variable is initialized, and keeps
    // true as the value. It must follow folder, whose path it uses.
    static const bool written = (write_bad_files(folder.path), true);
    (void)written;
    return folder.path;
}

void write_bad_files(const std::string& dir) {
    write_file(dir + "/m.txt", "0 2\n2 0\n");
    write_file(dir + "/pairs.txt", "0 1 8\n0 2 1\n1 2 8\n2 3 8\n");
    write_file(dir + "/zeros.txt", "5 0\n0 5\n");
    write_file(dir + "/one.txt", "7\n");
    write_file(dir + "/map.hic", std::string("HIC\0\x08\0\0\0hg19\0", 13) + "0 1 2\n");
    write_file(dir + "/negative.txt", "0 1 8\n0 2 -1\n1 2 8\n2 3 8\n");
    const std::string sample = read_file(source_path("examples/sample.cool"));
    write_file(dir + "/truncated.cool", sample.substr(0, sample.size() / 3));
    for (const char* name : {"negative.cool", "nan.cool", "unweighted.cool", "hic_weights.cool"})
        write_file(dir + "/" + name, sample);
    const std::string code =
        "import h5py, numpy as np; h5py.File('" + dir +
        "/plain.h5', 'w').create_group('x'); f = h5py.File('" + dir +
        "/negative.cool', 'r+'); f['pixels/count'][0] = -3; f.close(); f = h5py.File('" + dir +
        "/nan.cool', 'r+'); c = f['pixels/count'][:].astype(float); c[0] = np.nan; del f['pixels/count']; "
        "f['pixels/count'] = c; f.close(); f = h5py.File('" +
        dir + "/unweighted.cool', 'r+'); del f['bins/weight']; f.close(); f = h5py.File('" + dir +
        "/hic_weights.cool', 'r+'); f.move('bins/weight', 'bins/KR'); "
        "f['bins/VC'] = np.ones(len(f['bins/start'])); f.close()";
    ASSERT_EQ(std::system(python(code).c_str()), 0);
    write_file(dir + "/huge_counts.txt", "0 1 1e308\n1 2 1e308\n2 3 1e308\n0 2 1e308\n");
    const std::string spoil =
        "/usr/bin/python3 " + source_path("tests/support/make_bad_coolers.py") + " " + dir;
    ASSERT_EQ(std::system(spoil.c_str()), 0);
    // Bins far along a long chromosome, beyond the 9999 residues of PDB's four digits.
    const std::string far =
        "import cooler, numpy as np, pandas as pd; s = np.arange(0, 700000000, 50000); "
        "b = pd.DataFrame({'chrom': 'chrF', 'start': s, 'end': s + 50000}); "
        "p = pd.DataFrame({'bin1_id': np.arange(12000, 12019), 'bin2_id': np.arange(12001, 12020), "
        "'count': 5}); cooler.create_cooler('" +
        dir + "/far.cool', b, p)";
    ASSERT_EQ(std::system(python(far).c_str()), 0);
}

// Residues are bead numbers: bins 12001 to 12020 of a chromosome are residues 1 to 20, and the
// remarks say where they lie.
TEST(ContactRun, BinsFarAlongAChromosomeAreBeadsFromOneInThePdb) {
    const temp_dir folder;
    // The region is typed with commas between the thousands; the remark in the PDB file gives the
    // same numbers without them.
    const child_outcome run =
        run_chromlat_binary({"-contacts", bad_files() + "/far.cool", "-chrom", "chrF:600,000,000-601,000,000",
                             "-o", "out.txt", "-seed", "1", "-pdb", "out.pdb"},
                            folder.path);
    ASSERT_EQ(run.exit_status, 0) << run.out;
    const std::string pdb = read_file(folder.file("out.pdb"));
    EXPECT_NE(pdb.find("REMARK 250 REGION: chrF:600000000-601000000 "), std::string::npos) << pdb;
    EXPECT_NE(pdb.find("\nATOM      1  CA  MET A   1 "), std::string::npos) << pdb;
    // The last of the 20 beads: its residue number is 20, which fits the four-digit field, where
    // the bin's place on the chromosome would not.
    EXPECT_NE(pdb.find("\nATOM     20  CA  MET A  20 "), std::string::npos) << pdb;
}

TEST(ContactRun, CoolerWithoutWeightsIsBalancedByIterativeCorrectionWithAWarning) {
    const temp_dir folder;
    // The exponent is fixed at 3 here and in the raw run below, so a difference between the two
    // target files comes from the balancing and from nothing else.
    const child_outcome run =
        run_chromlat_binary({"-contacts", bad_files() + "/unweighted.cool", "-chrom", "chr2:0-1000000", "-o",
                             "out.txt", "-seed", "1", "-alpha", "3", "-targets", "balanced.txt"},
                            folder.path);
    ASSERT_EQ(run.exit_status, 0) << run.out;
    // The expected text runs over three lines and so fixes their order too: the warning stands
    // between the exponent and the seed.
    EXPECT_NE(run.out.find("\nExponent: alpha 3, as -alpha gives it.\nWarning: File :< " + bad_files() +
                           "/unweighted.cool >has no weight column; its counts are balanced by iterative "
                           "correction\nRandom seed: 1\n"),
              std::string::npos)
        << run.out;
    const child_outcome raw = run_chromlat_binary(
        {"-contacts", bad_files() + "/unweighted.cool", "-chrom", "chr2:0-1000000", "-balance", "0", "-alpha",
         "3", "-o", "raw.txt", "-seed", "1", "-targets", "raw_t.txt"},
        folder.path);
    // With -balance 0 no weights are wanted, so their absence is no reason for a warning.
    EXPECT_EQ(raw.out.find("Warning"), std::string::npos);
    EXPECT_NE(read_file(folder.path + "/raw_t.txt"), read_file(folder.path + "/balanced.txt"));
}

// A cooler converted from .hic names its weights KR, VC, ...: -weight picks one, and it balances the
// counts exactly as the same weights under the name "weight" do; NONE leaves them raw.
TEST(ContactRun, WeightPicksAColumnOfTheBinsTableAndIsNamed) {
    const temp_dir folder;
    const std::string sample = source_path("examples/sample.cool");
    const std::string renamed = bad_files() + "/hic_weights.cool";
    struct Case {
        std::string file;
        std::vector<std::string> extra;
        std::string line_end;
        nlohmann::json balance;
    };
    const std::vector<Case> cases{
        {sample,
         {},
         "balanced by the file's weights \"weight\", held within 1.5x of their median.\n",
         {{"mode", "limited"}, {"weights", "file"}, {"weight_name", "weight"}}},
        {renamed,
         {"-weight", "KR"},
         "balanced by the file's weights \"KR\", held within 1.5x of their median.\n",
         {{"mode", "limited"}, {"weights", "file"}, {"weight_name", "KR"}}},
        {renamed,
         {"-weight", "KR", "-balance", "1"},
         "balanced by the file's weights \"KR\".\n",
         {{"mode", "full"}, {"weights", "file"}, {"weight_name", "KR"}}},
        {renamed,
         {},
         "balanced by iterative correction, held within 1.5x of their median.\n",
         {{"mode", "limited"}, {"weights", "iterative correction"}, {"weight_name", nullptr}}},
        {sample,
         {"-weight", "NONE"},
         "raw counts, not balanced.\n",
         {{"mode", "raw"}, {"weights", nullptr}, {"weight_name", nullptr}}},
        {sample,
         {"-balance", "0"},
         "raw counts, not balanced.\n",
         {{"mode", "raw"}, {"weights", nullptr}, {"weight_name", nullptr}}},
    };
    std::vector<std::string> targets;
    for (std::size_t k = 0; k < cases.size(); ++k) {
        const Case& c = cases[k];
        const std::string name = "t" + std::to_string(k);
        std::vector<std::string> args{"-contacts", c.file,         "-chrom",   "chr2:0-5000000",
                                      "-o",        name + ".txt",  "-seed",    "1",
                                      "-report",   name + ".json", "-targets", name + ".t"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const child_outcome run = run_chromlat_binary(args, folder.path);
        ASSERT_EQ(run.exit_status, 0) << run.out;
        EXPECT_NE(run.out.find("given a target by shortest paths; " + c.line_end), std::string::npos)
            << k << run.out;
        const nlohmann::json report = nlohmann::json::parse(read_file(folder.file(name + ".json")));
        EXPECT_EQ(report["contact_balance"], c.balance) << k;
        targets.push_back(read_file(folder.file(name + ".t")));
    }
    EXPECT_EQ(targets[1], targets[0]);  // KR holds the sample's weights
    EXPECT_NE(targets[2], targets[1]);
    EXPECT_NE(targets[3], targets[1]);
    EXPECT_EQ(targets[4], targets[5]);
    EXPECT_NE(targets[4], targets[0]);
}

// On any seed, the beads of masked bins lie near the segment between the beads with data that flank
// them (within a lattice bond of 2 to 3.2 units), in one stage and at the end of two.
TEST(ContactRun, BeadsOfMaskedBinsLieBetweenTheirFlanks) {
    const temp_dir folder;
    const std::string mcool = source_path("examples/sample.mcool");
    for (const auto& [resolution, stages] : {std::pair{"500000", "1"}, std::pair{"50000", "2"}}) {
        for (const char* seed : {"1", "2", "3"}) {
            const child_outcome run =
                run_chromlat_binary({"-contacts", mcool + "::/resolutions/" + resolution, "-chrom", "chr2",
                                     "-o", "out.txt", "-seed", seed, "-table", "t.tsv", "-stages", stages},
                                    folder.path);
            ASSERT_EQ(run.exit_status, 0) << run.out;
            std::istringstream rows(read_file(folder.file("t.tsv")));
            std::string line;
            std::getline(rows, line);
            std::vector<std::array<double, 3>> xyz;
            std::vector<bool> masked;
            while (std::getline(rows, line)) {
                std::vector<std::string> fields;
                std::istringstream cells(line);
                for (std::string cell; std::getline(cells, cell, '\t');) fields.push_back(cell);
                xyz.push_back({std::stod(fields[3]), std::stod(fields[4]), std::stod(fields[5])});
                masked.push_back(fields[6] == "yes");
            }
            std::size_t checked = 0;
            for (std::size_t i = 1; i + 1 < xyz.size(); ++i) {
                if (!masked[i]) continue;
                std::size_t a = i, b = i;
                while (masked[a]) --a;
                while (masked[b]) ++b;
                std::array<double, 3> ab{}, ap{};
                double length = 0.0, along = 0.0;
                for (int k = 0; k < 3; ++k) {
                    ab[k] = xyz[b][k] - xyz[a][k];
                    ap[k] = xyz[i][k] - xyz[a][k];
                    length += ab[k] * ab[k];
                    along += ab[k] * ap[k];
                }
                const double t = length > 0.0 ? std::clamp(along / length, 0.0, 1.0) : 0.0;
                double off = 0.0;
                for (int k = 0; k < 3; ++k) off += (ap[k] - t * ab[k]) * (ap[k] - t * ab[k]);
                EXPECT_LE(std::sqrt(off), std::sqrt(10.0))
                    << resolution << " seed " << seed << " bead " << i + 1;
                ++checked;
            }
            EXPECT_GT(checked, 0u) << resolution;
        }
    }
}

// An empty fixture that carries the parameter; the two tables below are both run through the one
// test written for it.
class ContactRefusal : public testing::TestWithParam<Refusal> {};

// Runs once per row of each table, in a folder of its own, with both outputs already in place
// before the program starts.
TEST_P(ContactRefusal, MessageExitOneOutputsUntouched) {
    const temp_dir folder;
    const std::string& dir = folder.path;
    write_file(dir + "/out.txt", precious);
    write_file(dir + "/t.txt", precious);
    std::vector<std::string> args;
    for (const std::string& arg : GetParam().args) args.push_back(substitute(arg, dir));
    const child_outcome run = run_chromlat_binary(args, dir, 60);
    // Asserted first: a process ended by a signal has no exit status to compare, and a crash on a
    // corrupt file must not pass for a refusal.
    ASSERT_TRUE(run.exited);
    EXPECT_EQ(run.exit_status, 1);
    // The message goes through the same replacement as the arguments, so the path the program
    // prints has to be spelled as it was given.
    EXPECT_EQ(run.out, substitute(GetParam().message, dir));
    EXPECT_EQ(run.err, "");  // nothing from the HDF5 library's own error stack
    EXPECT_EQ(read_file(dir + "/out.txt"), precious);
    EXPECT_EQ(read_file(dir + "/t.txt"), precious);
}

INSTANTIATE_TEST_SUITE_P(Table, ContactRefusal, testing::ValuesIn(refusals()),
                         [](const auto& info) { return std::string(info.param.name); });

// Copies of a small valid cooler (tests/support/make_bad_coolers.py), each spoiled one way.
std::vector<Refusal> spoiled_coolers() {
    const std::vector<std::pair<const char*, std::string>> cases{
        {"zero_width", "bins/end must be after bins/start: bin 0 (chr1) starts at 0 and ends at 0"},
        {"huge_bins", "bins/start must not be negative: bin 0 (chr1) starts at -4611686018427387904"},
        {"bins_beyond_length",
         "bins/end must not pass chroms/length: bin 29 (chr1) ends at 4611686018427387904, beyond its length "
         "30000"},
        {"bins_going_back",
         "bins/start must not go back: bin 7 (chr1) starts at 3000, before the end 7000 of the bin before "
         "it"},
        {"bin2_huge", "pixels/bin2_id holds 1000000000000 at pixel 3, outside the 30 bins of bins/start"},
        {"bin2_negative", "pixels/bin2_id holds -5 at pixel 3, outside the 30 bins of bins/start"},
        {"offset_short", "dataset indexes/bin1_offset ends at 455, not at the 465 pixels of pixels/bin1_id"},
        {"length_zero", "chroms/length of chr1 is 0, but it has 30 bins"},
        {"negative_weight", "bins/weight must not be negative: bin 4 (chr1) has the weight -0.5"},
        {"unsorted_pixels",
         "pixels/bin2_id must ascend within each bin1_id: pixel 2 names bins 0, 1 after bins 0, 2"},
        {"duplicate_pixel",
         "pixels/bin2_id must ascend within each bin1_id: pixel 2 names bins 0, 1 after bins 0, 1"},
        {"ends_shorter", "dataset bins/end holds 29 elements, not 30 (as bins/start)"},
        {"unwritten_lengths",
         "dataset chroms/length claims 1073741824 elements of 8 bytes, more than the file stores"},
        {"huge_names", "dataset chroms/name claims 1 element of 1073741824 bytes, more than the file stores"},
        {"unwritten_pixels",
         "dataset pixels/bin1_id claims 2147483648 elements of 8 bytes, more than the file stores"},
        {"unwritten_pixels_2_40",
         "dataset pixels/bin1_id claims 1099511627776 elements of 8 bytes, more than the file stores"},
        {"bin_size_array", "the attribute bin-size holds 1000 values, not one bin size"},
        {"bin_size_pair", "the attribute bin-size holds 2 values, not one bin size"},
        {"bin_size_float", "the attribute bin-size is of type 8-byte floating-point, not an integer"},
        {"bin_size_wrong", "the attribute bin-size says 500000 bp, but bin 0 is 1000 bp wide"},
        {"bin_size_huge", "the attribute bin-size says 4611686018427387904 bp, but bin 0 is 1000 bp wide"},
        {"count_wide",
         "dataset pixels/count is of type 1540-byte integer; it must hold integers or floating-point numbers "
         "of at most 8 bytes"},
        {"count_text",
         "dataset pixels/count is of type text; it must hold integers or floating-point numbers of at most 8 "
         "bytes"},
        {"weight_long_double",
         "dataset bins/weight is of type 16-byte floating-point; it must hold integers or floating-point "
         "numbers of at most 8 bytes"},
        {"duplicate_names", "chroms/name names chr1 twice, as chromosomes 0 and 1"},
    };
    std::vector<Refusal> table;
    for (const auto& [name, message] : cases) {
        const std::string file = "BAD/" + std::string(name) + ".cool";
        table.push_back(
            {name,
             {"-contacts", file, "-o", "DIR/out.txt", "-targets", "DIR/t.txt", "-pdb", "DIR/out.pdb"},
             "File :< " + file + " >is corrupt: " + message + "\n"});
    }
    return table;
}

// A second prefix for the same test, so the names of this table need not differ from those of the
// first.
INSTANTIATE_TEST_SUITE_P(SpoiledCoolers, ContactRefusal, testing::ValuesIn(spoiled_coolers()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ContactRun, TheValidCoolerTheSpoiledOnesCameFrom) {
    const temp_dir folder;
    // The control for the table above: the unspoiled file is accepted, so a refusal of one of the
    // copies comes from what was changed in it and not from the small cooler they share.
    const child_outcome run = run_chromlat_binary(
        {"-contacts", bad_files() + "/good.cool", "-o", "out.txt", "-pdb", "out.pdb", "-seed", "1"},
        folder.path);
    ASSERT_EQ(run.exit_status, 0) << run.out;
    EXPECT_NE(run.out.find("Contacts: 30 bins, 0 masked; 0% of pairs without contacts;"), std::string::npos)
        << run.out;
}

}  // namespace

// -targets plans exactly the files the run writes: a bead table only where the input names its
// bins, the coarse matrix only in two stages, and on a device or a pipe the one matrix alone.
TEST(ContactRun, TargetsPlanExactlyTheFilesWritten) {
    struct Case {
        const char* name;
        std::vector<std::string> args;  // SAMPLE, MCOOL and BAD as in the refusals
        std::vector<std::string> files;
    };
    const std::vector<Case> cases = {
        {"distances", {"-i", "m.txt", "-targets", "T.txt"}, {"T.txt"}},
        {"distances in two stages",
         {"-i", "m.txt", "-i2", "c.txt", "-res", "0.05", "-targets", "T.txt"},
         {"T.txt", "T.txt.coarse.txt"}},
        {"cooler",
         {"-contacts", "MCOOL::/resolutions/500000", "-chrom", "chr2", "-targets", "T.txt"},
         {"T.txt", "T.txt.beads.tsv"}},
        {"cooler in two stages",
         {"-contacts", "MCOOL::/resolutions/50000", "-chrom", "chr2", "-stages", "2", "-targets", "T.txt"},
         {"T.txt", "T.txt.beads.tsv", "T.txt.coarse.txt", "T.txt.coarse.txt.beads.tsv"}},
        {"text pairs", {"-contacts", "BAD/pairs.txt", "-targets", "T.txt"}, {"T.txt"}},
        {"device",
         {"-contacts", "MCOOL::/resolutions/50000", "-chrom", "chr2", "-stages", "2", "-targets",
          "/dev/null"},
         {"/dev/null"}},
        {"none", {"-contacts", "SAMPLE", "-chrom", "chr2"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> texts{"chromlat"};
        for (const std::string& arg : c.args) texts.push_back(substitute(arg, ""));
        std::vector<const char*> argv;
        for (const std::string& text : texts) argv.push_back(text.c_str());
        Options options = scan_options(static_cast<int>(argv.size()), argv.data());
        settle_contact_scale(options);
        std::vector<std::string> planned;
        for (const Named_path& path : target_output_paths(options, plan_run(options)))
            planned.push_back(path.path);
        EXPECT_EQ(planned, c.files);
    }
}

// A pipe, and /dev/null for a user who may not make files in /dev, take the matrix alone.
TEST(ContactRun, TargetsOnADeviceOrAPipeWriteNoCompanion) {
    const temp_dir folder;
    const std::string& dir = folder.path;
    ::chmod(dir.c_str(), 0777);
    const std::string uri = source_path("examples/sample.mcool") + "::/resolutions/50000";
    ASSERT_EQ(::mkfifo((dir + "/t.pipe").c_str(), 0666), 0);
    std::string received;
    // Opening a pipe for writing waits until someone opens it for reading. The reader therefore
    // has to be under way in a thread of its own before the program starts, or the run would hang.
    std::thread reader([&] { received = read_file(dir + "/t.pipe"); });
    const child_outcome piped = run_chromlat_binary(
        {"-contacts", uri, "-chrom", "chr2", "-o", "out.txt", "-seed", "1", "-targets", "t.pipe"}, dir, 120);
    ::close(::open((dir + "/t.pipe").c_str(), O_WRONLY | O_NONBLOCK));
    // If the program never opened the pipe, the reader is still waiting for a writer; the short
    // open and close just above lets it go on to an end of file. O_NONBLOCK makes that open return
    // at once when no reader is left. The string received may be looked at only after the join.
    reader.join();
    EXPECT_EQ(piped.exit_status, 0) << piped.out;
    // The pipe received the 195 rows of the fine matrix and no more, although the run has two
    // stages and named bins.
    EXPECT_EQ(line_count(received), 195);
    for (const char* companion : {"t.pipe.beads.tsv", "t.pipe.coarse.txt", "t.pipe.coarse.txt.beads.tsv"})
        EXPECT_FALSE(file_exists(dir + "/" + companion)) << companion;

    write_file(dir + "/m.txt", "0 2.5 5\n2.5 0 2.5\n5 2.5 0\n");
    ::chmod((dir + "/m.txt").c_str(), 0644);
    // Runs as a user without privileges, which is why the folder was opened to everyone above and
    // the input made readable.
    const child_outcome nulled = run_chromlat_binary_unprivileged(
        {"-i", "m.txt", "-o", "/dev/null", "-seed", "1", "-targets", "/dev/null"}, dir, 60);
    // By the shell's convention 126 stands for a command that cannot be executed and 127 for one
    // that is not found. Either means that the program did not run, so the test is skipped and not
    // failed.
    if (nulled.exit_status == 126 || nulled.exit_status == 127) GTEST_SKIP() << "cannot run unprivileged";
    EXPECT_EQ(nulled.exit_status, 0) << nulled.out;
}

// A chromosome name with a tab or a line feed stays on its line in messages and in its one
// field of the bead table.
TEST(ContactRun, ChromosomeNamesWithControlBytesAreEscaped) {
    const temp_dir folder;
    const std::string& dir = folder.path;
    // The backslash passes through three readers: four in the C++ source are two in the string,
    // the shell's double quotes make one of them, and Python reads that as a real tab or line feed
    // in the name. Pixels join bins of the same chromosome only, with six bins in each.
    const std::string code =
        "import cooler, pandas as pd; names = ['chr\\\\t1', 'chr\\\\n2']; "
        "bins = pd.DataFrame({'chrom': [names[0]] * 6 + [names[1]] * 6, "
        "'start': list(range(0, 3000000, 500000)) * 2, 'end': list(range(500000, 3500000, 500000)) * 2}); "
        "pixels = pd.DataFrame([(i, j, 5 + j - i) for i in range(12) for j in range(i, 12) if (i < 6) == (j "
        "< "
        "6)], columns=['bin1_id', 'bin2_id', 'count']); cooler.create_cooler('" +
        dir + "/names.cool', bins, pixels, ordered=True)";
    ASSERT_EQ(std::system(python(code).c_str()), 0);
    const child_outcome several = run_chromlat_binary({"-contacts", "names.cool", "-o", "out.txt"}, dir, 60);
    EXPECT_EQ(several.out,
              "File :< names.cool >holds 2 chromosomes (chr\\t1, chr\\n2); choose one with -chrom "
              "NAME or -chrom NAME:START-END\n");
    // Here the control byte arrives in the argument and not from the file, and it is escaped in
    // the message just the same.
    const child_outcome unknown =
        run_chromlat_binary({"-contacts", "names.cool", "-chrom", "chr\t9", "-o", "out.txt"}, dir, 60);
    EXPECT_EQ(unknown.out,
              "File :< names.cool >has no chromosome chr\\t9; its chromosomes are chr\\t1, chr\\n2\n");

    // Escaping is for display alone: the chromosome is chosen by its real name, with the line feed
    // in it.
    const child_outcome run = run_chromlat_binary({"-contacts", "names.cool", "-chrom", "chr\n2", "-balance",
                                                   "0", "-o", "out.txt", "-seed", "1", "-targets", "t.txt"},
                                                  dir, 60);
    EXPECT_EQ(run.exit_status, 0) << run.out;
    const std::string table = read_file(dir + "/t.txt.beads.tsv");
    // The inner search finds the end of the header and the outer one the end of the row after it,
    // so this is the first two lines. The bin_id is 6, since the first chromosome takes 0 to 5.
    EXPECT_EQ(table.substr(0, table.find('\n', table.find('\n') + 1) + 1),
              "bead\tchrom\tstart\tend\tbin_id\tmasked\n1\tchr\\n2\t0\t500000\t6\tno\n");
    // The header and six beads. A line feed written as it is would have split each row in two and
    // raised the count.
    EXPECT_EQ(line_count(table), 7);
}
