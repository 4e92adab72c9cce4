/*
 * Runs the program in temporary folders with several runs per call and compares its files, console
 * text and table with those of single runs or with values worked out here. The helpers build the
 * argument lists and split the output into lines and tab-separated fields, so the tests can index
 * both by position. Most expectations are exact text, so console wording, line order and table
 * columns are all fixed here. The last test calls the library in this process instead, because it
 * compares memory addresses.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "chromlat/driver/options.h"
#include "chromlat/driver/run_inputs.h"
#include "chromlat/driver/structure_run.h"
#include "chromlat/input/read_correlation2.h"
#include "support/capture.h"
#include "support/rank_correlation.h"

// -runs K -threads P through the program: every run is the run its seed gives alone, the
// files are named per run, and the console and the table say what ran.
namespace {

// Input arguments shared by the tests. The examples/ prefix is a marker that with_sources
// replaces, so these lists must pass through it before they reach the program.
const std::vector<std::string> single_stage = {"-i", "examples/example_matrix.txt"};
const std::vector<std::string> two_stage = {"-res", "0.05",
                                            "-i2",  "examples/two_stage_coarse_matrix.txt",
                                            "-i",   "examples/two_stage_fine_matrix.txt"};

// The program is run in a temporary folder, where a path relative to the source tree would not be
// found. Arguments that start with examples/ are therefore turned into source paths; options and
// output names pass unchanged. Taking the list by value keeps the shared constants intact.
std::vector<std::string> with_sources(std::vector<std::string> args) {
    for (std::string& arg : args)
        if (arg.rfind("examples/", 0) == 0) arg = source_path(arg);
    return args;
}

// Returns a new list with the extra arguments at the end, so calls can be nested and the shared
// constants are never changed.
std::vector<std::string> plus(std::vector<std::string> args, const std::vector<std::string>& more) {
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// A newline at the end of the text adds no empty last line, so the size is the number of lines
// printed; empty lines in between are kept and counted.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Each row is split at tabs. An empty field between two tabs is kept, but one after a final tab is
// dropped, so such a row comes out one field short.
std::vector<std::vector<std::string>> tsv_rows(const std::string& text) {
    std::vector<std::vector<std::string>> rows;
    for (const std::string& line : lines_of(text)) {
        std::vector<std::string> fields;
        std::istringstream in(line);
        for (std::string field; std::getline(in, field, '\t');) fields.push_back(field);
        rows.push_back(fields);
    }
    return rows;
}

}  // namespace

TEST(Ensemble, EveryRunIsTheRunOfItsSeedAlone) {
    struct Case {
        const char* name;
        std::vector<std::string> inputs;
        std::string first_seed;
        std::vector<std::string> seeds;
    };
    // Run k takes the first seed plus k - 1, in 32-bit unsigned arithmetic. From 4294967294 the
    // third run would need 4294967296, which wraps to 0.
    const Case cases[] = {
        {"single stage", single_stage, "41", {"41", "42", "43"}},
        {"two stages", two_stage, "7", {"7", "8", "9"}},
        {"seeds wrap", single_stage, "4294967294", {"4294967294", "4294967295", "0"}},
    };
    for (const Case& c : cases) {
        // A fresh folder for each case keeps files of an earlier case from satisfying the checks
        // of a later one.
        const temp_dir dir_folder;
        const std::string& dir = dir_folder.path;
        child_outcome ensemble =
            run_chromlat_binary(plus(with_sources(c.inputs),
                                     {"-o", "out.txt", "-seed", c.first_seed, "-runs", "3", "-threads", "3"}),
                                dir);
        ASSERT_EQ(ensemble.exit_status, 0) << c.name << "\n" << ensemble.out;
        for (int k = 1; k <= 3; ++k) {
            const temp_dir alone_dir_folder;
            const std::string& alone_dir = alone_dir_folder.path;
            child_outcome alone = run_chromlat_binary(
                plus(with_sources(c.inputs), {"-o", "alone.txt", "-seed", c.seeds[k - 1]}), alone_dir);
            ASSERT_EQ(alone.exit_status, 0);
            const std::string run = std::to_string(k);
            // The structure must match byte for byte, although the ensemble computes its runs on
            // three threads. A random generator or other state shared between runs would show up
            // here.
            EXPECT_EQ(read_file(dir + "/out." + run + ".txt"), read_file(alone_dir + "/alone.txt"))
                << c.name << k;
            // A run's log holds exactly what a single run prints on the console. The output names
            // differ (out.txt and alone.txt), so this also requires that the transcript does not
            // depend on them.
            EXPECT_EQ(read_file(dir + "/out." + run + ".log"), alone.out) << c.name << k;
        }
        // The name given to -o is only a pattern in an ensemble; no file is written under it.
        EXPECT_FALSE(file_exists(dir + "/out.txt")) << c.name;
    }
}

TEST(Ensemble, EveryOutputOptionIsNamedPerRun) {
    const temp_dir folder;
    const std::vector<std::string> outputs = {"-o",   "out.txt", "-pdb",    "out.pdb",  "-cif",   "out.cif",
                                              "-png", "out.png", "-report", "out.json", "-table", "out.tsv"};
    // With first seed 5, the second run has seed 6, which is the seed given to the single run
    // below. Its files are therefore the ones to compare with out.2.
    child_outcome ensemble = run_chromlat_binary(
        plus(plus(with_sources(single_stage), outputs), {"-seed", "5", "-runs", "2"}), folder.path);
    ASSERT_EQ(ensemble.exit_status, 0) << ensemble.out;
    const temp_dir alone_folder;
    child_outcome alone = run_chromlat_binary(plus(plus(with_sources(single_stage), outputs), {"-seed", "6"}),
                                              alone_folder.path);
    ASSERT_EQ(alone.exit_status, 0);
    // The JSON report is left out here because it records the command line and the wall time,
    // which differ between the two calls; it is compared further down without them.
    for (const char* extension : {"txt", "pdb", "cif", "png", "tsv"}) {
        EXPECT_EQ(read_file(folder.file(std::string("out.2.") + extension)),
                  read_file(alone_folder.file(std::string("out.") + extension)))
            << extension;
        EXPECT_FALSE(file_exists(folder.file(std::string("out.") + extension))) << extension;
    }
    nlohmann::json report = nlohmann::json::parse(read_file(folder.file("out.2.json")));
    nlohmann::json alone_report = nlohmann::json::parse(read_file(alone_folder.file("out.json")));
    // The report keeps the command line of the whole ensemble, whose last argument is the 2 given
    // to -runs.
    EXPECT_EQ(report["command_line"].back(), "2");
    // The loop goes over pointers so that erase changes the two reports themselves and not copies.
    for (nlohmann::json* r : {&report, &alone_report}) {
        r->erase("command_line");
        r->erase("wall_time_seconds");
    }
    EXPECT_EQ(report, alone_report);
}

TEST(Ensemble, ConsoleShowsOneLinePerRunAndTheBest) {
    const temp_dir dir_folder;
    const std::string& dir = dir_folder.path;
    child_outcome run = run_chromlat_binary(
        plus(with_sources(single_stage), {"-o", "out.txt", "-seed", "5", "-runs", "4", "-threads", "2"}),
        dir);
    ASSERT_EQ(run.exit_status, 0);
    const std::vector<std::string> lines = lines_of(run.out);
    // Three opening lines, the seed and ensemble lines, one line for each of the four runs and the
    // closing line about the best run make ten. The fixed indices below rely on this count.
    ASSERT_EQ(lines.size(), 3u + 2u + 4u + 1u) << run.out;
    EXPECT_EQ(lines[0], "Target resolution: 0.5 Mb. A structure with 60 beads will be generated.");
    EXPECT_EQ(lines[3], "Random seed: 5");
    EXPECT_EQ(
        lines[4],
        "Ensemble of 4 runs on 2 threads, seeds 5 to 8: structures in out.1.txt to out.4.txt, transcripts "
        "in out.1.log to out.4.log");
    const std::vector<std::vector<std::string>> table = tsv_rows(read_file(dir + "/out.ensemble.tsv"));
    // The header row plus four runs. Since the header is row 0, table[k] is the row of run k.
    ASSERT_EQ(table.size(), 5u);
    EXPECT_EQ(table[0], (std::vector<std::string>{"run", "seed", "total_cost", "spearman", "pearson",
                                                  "wall_seconds", "best", "measured_pairs",
                                                  "measured_spearman", "filled_pairs", "filled_spearman"}));
    std::vector<bool> seen(5, false);
    // Captures the run number, the seed and the total cost. The wall time differs from call to
    // call, so just its form with two decimals is checked.
    const std::regex run_line(R"(Run ([1-4]) of 4: seed ([0-9]+), total cost ([^,]+), [0-9]+\.[0-9]{2} s)");
    // Two threads may finish their runs in any order, so each line is matched to its table row by
    // the run number it prints. The seen flags make sure that no run is reported twice; index 0
    // stays unused.
    for (std::size_t l = 5; l < 9; ++l) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(lines[l], m, run_line)) << lines[l];
        const int k = std::stoi(m[1]);
        EXPECT_FALSE(seen[k]);
        seen[k] = true;
        // The seeds start at 5, so run 1 has 4 + 1 = 5 and run 4 has 8.
        EXPECT_EQ(m[2], std::to_string(4 + k));
        EXPECT_EQ(table[k][0], std::to_string(k));
        EXPECT_EQ(table[k][1], m[2]);
        // Compared as text, so the console and the table must print the cost with the same digits.
        EXPECT_EQ(table[k][2], m[3]);
    }
    int best = 0;
    // Finds the row marked 1 in the best column. A second marked row sets best to -1 and it stays
    // there, so both no mark and several marks fail the assertion below, which also guards the use
    // of best as an index.
    for (int k = 1; k <= 4; ++k)
        if (table[k][6] == "1") best = best == 0 ? k : -1;
    ASSERT_GT(best, 0) << "exactly one best run";
    // The best run is the one with the highest Spearman value, not the lowest cost; equal values
    // are allowed.
    for (int k = 1; k <= 4; ++k) EXPECT_LE(std::stod(table[k][3]), std::stod(table[best][3]));
    EXPECT_EQ(lines[9], "Best run: " + std::to_string(best) + " of 4 (seed " + table[best][1] +
                            ", Spearman " + table[best][3] + ", total cost " + table[best][2] +
                            "); every run in out.ensemble.tsv");
}

TEST(Ensemble, OpeningNamesTheThreadsThatRun) {
    struct Case {
        const char* threads;
        const char* line;
    };
    // Eight threads for two runs are cut down to two, since a thread without a run is not counted.
    // The first case also fixes the singular word for one thread.
    const Case cases[] = {
        {"1", "Ensemble of 2 runs on 1 thread, seeds 3 to 4: "},
        {"8", "Ensemble of 2 runs on 2 threads, seeds 3 to 4: "},
    };
    for (const Case& c : cases) {
        const temp_dir folder;
        child_outcome run =
            run_chromlat_binary(plus(with_sources(single_stage),
                                     {"-o", "m.pdb", "-seed", "3", "-runs", "2", "-threads", c.threads}),
                                folder.path);
        ASSERT_EQ(run.exit_status, 0);
        const std::string line = lines_of(run.out)[4];
        // The run number goes before the extension, and the transcript replaces the extension with
        // .log: m.pdb gives m.1.pdb and m.1.log.
        EXPECT_EQ(line, std::string(c.line) +
                            "structures in m.1.pdb to m.2.pdb, transcripts in m.1.log to m.2.log");
    }
}

TEST(Ensemble, DevicesAreNotNamedPerRun) {
    const temp_dir folder;
    child_outcome run =
        run_chromlat_binary(plus(with_sources(single_stage),
                                 {"-o", "/dev/null", "-report", "r.json", "-seed", "3", "-runs", "2"}),
                            folder.path);
    EXPECT_EQ(run.exit_status, 0) << run.out;
    // A device path is used unchanged for each run's structure and transcript, while the ordinary
    // report file in the same call is still numbered.
    EXPECT_EQ(lines_of(run.out)[4],
              "Ensemble of 2 runs on 1 thread, seeds 3 to 4: structures in /dev/null to "
              "/dev/null, transcripts in /dev/null to /dev/null");
    EXPECT_TRUE(file_exists(folder.file("r.1.json")));
    EXPECT_TRUE(file_exists(folder.file("r.2.json")));
    // If numbered names were made from the device path, they would land in /dev. Each one is
    // removed after its check so that a failing test leaves nothing behind there.
    for (const char* stray : {"/dev/null.1", "/dev/null.1.log", "/dev/null.ensemble.tsv"}) {
        EXPECT_FALSE(file_exists(stray)) << stray;
        std::remove(stray);
    }
}

// Recomputes both scores from the written coordinates and the input matrix, so the table cannot
// describe a structure other than the one in the file.
TEST(Ensemble, TableScoresAreThoseOfTheFilesWritten) {
    const temp_dir dir_folder;
    const std::string& dir = dir_folder.path;
    child_outcome run = run_chromlat_binary(
        plus(with_sources(single_stage), {"-o", "out.txt", "-seed", "11", "-runs", "2", "-threads", "2"}),
        dir);
    ASSERT_EQ(run.exit_status, 0);
    const DistanceMatrix targets = read_correlation2(source_path("examples/example_matrix.txt"));
    const std::vector<std::vector<std::string>> table = tsv_rows(read_file(dir + "/out.ensemble.tsv"));
    for (int k = 1; k <= 2; ++k) {
        std::vector<double> xs, ys, zs;
        std::istringstream coordinates(read_file(dir + "/out." + std::to_string(k) + ".txt"));
        // Reads three numbers per bead and stops at the first triple that cannot be read in full.
        for (double x, y, z; coordinates >> x >> y >> z;) {
            xs.push_back(x);
            ys.push_back(y);
            zs.push_back(z);
        }
        std::vector<double> target_pairs;
        double cost = 0.0;
        const std::vector<double> model = pair_distances(xs, ys, zs);
        // The counter p runs over the pairs with i < j, row by row: (0,1), (0,2) and so on.
        // pair_distances must use the same order, or model[p] would be set against the target of
        // another pair. The 60 beads of this example give 60 * 59 / 2 = 1770 pairs.
        for (std::size_t i = 0, p = 0; i < targets.size(); ++i)
            for (std::size_t j = i + 1; j < targets.size(); ++j, ++p) {
                target_pairs.push_back(targets[i][j]);
                // The cost sums squared relative errors: a model distance of 3 for a target of 2
                // adds (3 - 2)^2 / 2^2 = 0.25.
                cost +=
                    (model[p] - targets[i][j]) * (model[p] - targets[i][j]) / (targets[i][j] * targets[i][j]);
            }
        const double expected = spearman(model, target_pairs);
        // The table holds rounded decimal text, so the comparison allows a relative error of 1e-5.
        // The absolute value keeps the tolerance positive should the correlation be negative.
        EXPECT_NEAR(std::stod(table[k][3]), expected, 1e-5 * std::fabs(expected));
        EXPECT_NEAR(std::stod(table[k][2]), cost, 1e-5 * cost);
    }
}

TEST(Ensemble, OneRunIsTodaysRunWhateverTheThreads) {
    const temp_dir plain_dir_folder;
    const std::string& plain_dir = plain_dir_folder.path;
    const temp_dir one_dir_folder;
    const std::string& one_dir = one_dir_folder.path;
    for (const auto& inputs : {single_stage, two_stage}) {
        child_outcome plain =
            run_chromlat_binary(plus(with_sources(inputs), {"-o", "out.txt", "-seed", "3"}), plain_dir);
        // With a single run the thread count has no effect: even 0, which lies outside the range
        // that the refusal message gives, is accepted. The output keeps its plain name and no
        // table is written.
        child_outcome one = run_chromlat_binary(
            plus(with_sources(inputs), {"-o", "out.txt", "-seed", "3", "-runs", "1", "-threads", "0"}),
            one_dir);
        EXPECT_EQ(one.exit_status, 0);
        EXPECT_EQ(one.out, plain.out);
        EXPECT_EQ(read_file(one_dir + "/out.txt"), read_file(plain_dir + "/out.txt"));
        EXPECT_FALSE(file_exists(one_dir + "/out.ensemble.tsv"));
        EXPECT_FALSE(file_exists(one_dir + "/out.1.txt"));
    }
}

TEST(Ensemble, RefusedBeforeAnyWorkAndNothingTouched) {
    const temp_dir dir_folder;
    const std::string& dir = dir_folder.path;
    write_file(dir + "/out.txt", "old\n");
    // Sets up the collisions: with -o matrix.txt the second run would write matrix.2.txt, which is
    // the input file. The folder made next blocks the second run's log, out.2.log.
    write_file(dir + "/matrix.2.txt", read_file(source_path("examples/example_matrix.txt")));
    ::mkdir((dir + "/out.2.log").c_str(), 0755);
    struct Case {
        std::vector<std::string> args;
        std::string out;
    };
    // Each case is added after the default -i and -o, and a repeated option replaces the earlier
    // one. Thus -o fresh.txt avoids the blocked out.2.log and lets the -ensemble checks be
    // reached. A missing input still gives the out.2.log message, so output names are checked
    // before the input is read.
    const std::vector<Case> cases = {
        {{"-runs", "0"}, "The -runs value must be a whole number of runs from 1 to 100000, not \"0\"\n"},
        {{"-runs", "two"}, "The -runs value must be a whole number of runs from 1 to 100000, not \"two\"\n"},
        {{"-runs", "2147483647"},
         "The -runs value must be a whole number of runs from 1 to 100000, not \"2147483647\"\n"},
        {{"-runs", "3", "-threads", "-1"}, "The -threads value must be a whole number from 1 to "},
        {{"-runs", "3", "-threads", "100000"}, "The -threads value must be a whole number from 1 to "},
        {{"-runs", "3"}, "File :< out.2.log >cannot be written: it is a directory\n"},
        {{"-runs", "3", "-i", "missing.txt"}, "File :< out.2.log >cannot be written: it is a directory\n"},
        {{"-runs", "3", "-o", "matrix.txt"},
         "File :< matrix.2.txt >cannot be written: it is the -i input file\n"},
        {{"-ensemble", "e.cif"},
         "-ensemble superposes the runs of an ensemble: it needs -runs 2 or more, not 1\n"},
        {{"-runs", "1001", "-ensemble", "e.cif"},
         "-ensemble compares every pair of runs: it takes at most 1000 runs, not 1001\n"},
        {{"-runs", "3", "-o", "fresh.txt", "-ensemble", "missing/e.cif"},
         "File :< missing/e.cif >cannot be written: its directory does not exist\n"},
        {{"-runs", "3", "-o", "fresh.txt", "-ensemble", "matrix.2.txt"},
         "File :< matrix.2.txt >cannot be written: it is the -i input file\n"},
    };
    for (const Case& c : cases) {
        child_outcome run = run_chromlat_binary(plus({"-i", "matrix.2.txt", "-o", "out.txt"}, c.args), dir);
        EXPECT_EQ(run.exit_status, 1);
        // Compares just the start of the output, since the -threads messages are listed without
        // their upper limit. The line count below then rules out any further output.
        EXPECT_EQ(run.out.substr(0, c.out.size()), c.out);
        EXPECT_EQ(lines_of(run.out).size(), 1u) << run.out;
    }
    // The file from before the calls must be unchanged, which shows that no refused call opened it
    // for writing.
    EXPECT_EQ(read_file(dir + "/out.txt"), "old\n");
    EXPECT_FALSE(file_exists(dir + "/out.1.txt"));
    EXPECT_FALSE(file_exists(dir + "/out.1.log"));
    EXPECT_FALSE(file_exists(dir + "/out.ensemble.tsv"));
}

TEST(Ensemble, EnsemblePdbBeyondItsColumnsIsRefusedBeforeTheAnnealing) {
    const temp_dir dir;
    // Bins count from 0 and residue numbers from 1, so the highest bin, 9999, becomes bead 10000,
    // the first number with five digits.
    write_file(dir.file("pairs.txt"), "0 1 5\n1 2 5\n9998 9999 5\n0 0 0\n");  // 10,000 bins
    const child_outcome run = run_chromlat_binary(
        {"-contacts", "pairs.txt", "-o", "out.txt", "-runs", "2", "-ensemble", "e.pdb"}, dir.path);
    EXPECT_EQ(run.exit_status, 1);
    const std::vector<std::string> lines = lines_of(run.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(),
              "File :< e.pdb >cannot be written as PDB: bead 10000 has residue number 10000, beyond PDB's "
              "4-digit residue numbers; name the -ensemble file .cif");
    // The seed line is printed when the runs start, so its absence shows that the refusal came
    // first. Lines about reading the contacts may still precede the message, which is why just the
    // last line is compared.
    EXPECT_EQ(run.out.find("Random seed"), std::string::npos);
    EXPECT_FALSE(file_exists(dir.file("out.1.txt")));
    EXPECT_FALSE(file_exists(dir.file("e.pdb")));
}

TEST(Ensemble, RunsShareOneCopyOfTheTargets) {
    Options options;
    set_default_options(options);
    options.input = source_path("examples/example_matrix.txt");
    const Run_inputs inputs = read_inputs(options, plan_run(options));
    std::ostringstream first_log, second_log;
    const Simulation first = anneal_structure(options, inputs, 1, first_log);
    const Simulation second = anneal_structure(options, inputs, 2, second_log);
    // Comparing addresses, not contents, shows that both simulations use the block that
    // read_inputs made. A copy for each run would hold equal values and still fail.
    EXPECT_EQ(first.target_block.get(), inputs.coarse.get());
    EXPECT_EQ(second.target_block.get(), inputs.coarse.get());
    EXPECT_EQ(first.fine_target_block.get(), inputs.fine.get());
    // Sharing the targets must not make the runs alike: their chains still have to differ.
    EXPECT_NE(first.chain.xs, second.chain.xs);
}
