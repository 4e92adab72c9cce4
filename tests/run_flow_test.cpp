/*
 * Tests the driver layer of chromlat in two rounds: its printing, setup and checking functions
 * called in process, then whole runs of the binary as a child process. Checks that may end the
 * process or need weaker permissions run in a forked child, so the test program survives them. The
 * run tests share Fixture, which fills a temporary folder with input matrices, starts chromlat
 * there and looks up the written files. Expected transcripts are mostly put together with the same
 * printing functions the first round compares with literal text, so a change of wording shows up
 * there first.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <iostream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "chromlat/driver/opening_lines.h"
#include "chromlat/driver/options.h"
#include "chromlat/driver/output_check.h"
#include "chromlat/driver/setup.h"
#include "chromlat/driver/usage.h"
#include "chromlat/driver/version.h"
#include "chromlat/engine/cost_change_estimate.h"
#include "chromlat/engine/cost_kernels.h"
#include "chromlat/engine/fine_tuning.h"
#include "chromlat/input/input_checks.h"
#include "support/capture.h"
#include "support/lattice_walk.h"

namespace {

// Holds only the line that follows the seed line. Tests put "Random seed: N\n" in front of it
// themselves.
const std::string seed_and_start = "Initialization of the 3D structure started.\n";
const std::string fine_done =
    "Fine-tuning is done. High-resolution structure has been successfully generated.\n";

// Searching backwards from position 0 can match only at position 0, so the rest of the text is not
// scanned.
bool starts_with(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// The size test comes first because the unsigned subtraction would wrap around for a text shorter
// than the suffix.
bool ends_with(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// A newline at the very end adds no empty last element: "a\nb\n" gives 2 lines. Row counts can
// therefore be compared directly with bead counts.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

// A temporary folder with the exact-distance matrices of a known walk: m4.txt (4 beads),
// and for the two-stage mode low3.txt (3 beads) and high12.txt (12 beads, the fewest 3 can
// expand to).
struct Fixture {
    // Must stay declared before dir, whose initializer reads scratch.path; members are initialized
    // in declaration order.
    const temp_dir scratch;
    std::string dir = scratch.path;

    Fixture() {
        write_matrix_file(dir + "/m4.txt", lattice_walk::make(4, 11).distances());
        // Both two-stage matrices come from make(21, 5). The fine one keeps the first 12 beads,
        // the coarse one takes every tenth bead of the 21, which leaves 3. All three coordinate
        // vectors must be cut to the same length.
        lattice_walk high = lattice_walk::make(21, 5);
        high.xs.resize(12);
        high.ys.resize(12);
        high.zs.resize(12);
        write_matrix_file(dir + "/high12.txt", high.distances());
        write_matrix_file(dir + "/low3.txt", lattice_walk::make(21, 5).every_tenth().distances(1.8));
    }
    std::string path(const std::string& name) const { return dir + "/" + name; }
    // Tests pass bare names such as m4.txt and later look for the results with path(), so the
    // child has to resolve relative names in dir.
    child_outcome run(const std::vector<std::string>& args) const {
        return run_chromlat_binary(args, dir, 60);
    }
};

// Fixed at 0.5 Mb, which is what a run without -res prints. Tests that pass another resolution
// build their own opening.
std::string single_stage_opening(int beads) {
    std::ostringstream out;
    print_single_stage_opening(out, 0.5, beads);
    return out.str();
}

}  // namespace

// ---- pieces -------------------------------------------------------------------------------

TEST(Opening, SingleStageLines) {
    std::ostringstream out;
    print_single_stage_opening(out, 0.25, 60);
    EXPECT_EQ(out.str(),
              "Target resolution: 0.25 Mb. A structure with 60 beads will be generated.\n"
              "Reading Hi-C data and generating the delta matrix.\n"
              "Generating 250 kb structure\n");
    // The first line repeats the resolution in Mb while the last converts it to kb: 0.25 becomes
    // 250 and 0.5 becomes 500.
    EXPECT_EQ(single_stage_opening(4),
              "Target resolution: 0.5 Mb. A structure with 4 beads will be generated.\n"
              "Reading Hi-C data and generating the delta matrix.\n"
              "Generating 500 kb structure\n");
}

// The 500 kb of the first stage is fixed text here and does not follow the 0.1 Mb target. Unlike
// the single-stage opening, the last line ends with a period.
TEST(Opening, TwoStageLines) {
    std::ostringstream out;
    print_two_stage_opening(out, 0.1, 8, 80);
    EXPECT_EQ(out.str(),
              "Target resolution: 0.1 Mb. A structure at 500 kb resolution with 8 beads will be generated "
              "first and then extended to 80 beads.\n"
              "Reading Hi-C data and generating the delta matrix.\n"
              "Generating 500 kb structure.\n");
}

TEST(Opening, WarningOnlyWhenPairsAreLeftOut) {
    std::ostringstream out;
    print_unrestrained_warning(out, "m.txt", 0);
    EXPECT_EQ(out.str(), "");
    // Counts 1 and 6 cover the singular and the plural wording. Both go to the stream that must
    // still be empty after the count of 0.
    print_unrestrained_warning(out, "m.txt", 1);
    print_unrestrained_warning(out, "low.txt", 6);
    EXPECT_EQ(out.str(),
              "Warning: File :< m.txt >has 1 off-diagonal target of zero or less, left out of the cost as "
              "unrestrained pairs.\n"
              "Warning: File :< low.txt >has 6 off-diagonal targets of zero or less, left out of the cost as "
              "unrestrained pairs.\n");
}

TEST(Setup, SimulationGetsTheNineteenValuesAndTheMatricesThemselves) {
    Options o;
    set_default_options(o);
    // The values from 3 to 14 are all different, so two fields swapped in build_simulation would
    // make a comparison fail.
    o.temperature = 3;
    o.rho = 4;
    o.theta1 = 5;
    o.mu1 = 6;
    o.mu2 = 7;
    o.tau = 8;
    o.beta = 9;
    o.delta0 = 10;
    o.d0 = 11;
    o.phi = 12;
    o.move_bond_limit = 13;
    o.expansion_index = 14;
    // This must not reach the simulation: bead_count is expected to be 3, the row count of the
    // coarse matrix.
    o.length = 99;
    // The matrices differ in size and in value, so handing them over in the wrong order would be
    // noticed.
    DistanceMatrix coarse(3, std::vector<double>(3, 1.5));
    DistanceMatrix fine(12, std::vector<double>(12, 2.5));
    Simulation s = build_simulation(o, std::move(coarse), std::move(fine));
    EXPECT_EQ(s.lattice_size, 15);
    EXPECT_EQ(s.bead_count, 3);
    EXPECT_EQ(s.min_distance, 2.0);
    EXPECT_EQ(s.max_init_bond, std::sqrt(10.0));
    EXPECT_EQ(s.temperature, 3);
    EXPECT_EQ(s.rho, 4);
    EXPECT_EQ(s.theta1, 5);
    EXPECT_EQ(s.mu1, 6);
    EXPECT_EQ(s.mu2, 7);
    EXPECT_EQ(s.tau, 8);
    EXPECT_EQ(s.beta, 9);
    EXPECT_EQ(s.delta0, 10);
    EXPECT_EQ(s.d0, 11.0);
    EXPECT_EQ(s.phi, 12);
    EXPECT_EQ(s.move_bond_limit, 13);
    EXPECT_EQ(s.fine_bead_count, 12);
    EXPECT_EQ(s.expansion_index, 14);
    // The expected matrices are built afresh because coarse and fine were moved from above and can
    // no longer be compared against.
    EXPECT_EQ(s.target_block->to_matrix(), DistanceMatrix(3, std::vector<double>(3, 1.5)));
    EXPECT_EQ(s.fine_target_block->to_matrix(), DistanceMatrix(12, std::vector<double>(12, 2.5)));
    // Building the simulation places no beads; both chains start out empty.
    EXPECT_EQ(s.chain.count, 0);
    EXPECT_EQ(s.fine_chain.count, 0);
}

TEST(Setup, SeedLineAndGenerator) {
    Options o;
    set_default_options(o);
    // This is 2^32 - 1, the largest 32-bit seed. It would not survive a detour through a signed
    // 32-bit integer.
    o.seed.value = 4294967295u;
    EXPECT_EQ(choose_seed(o), 4294967295u);
    // An empty fine matrix is accepted here, as no second stage is wanted.
    Simulation s = build_simulation(o, DistanceMatrix(2, std::vector<double>(2, 1.0)), DistanceMatrix());
    std::string printed = capture_stdout([&] { seed_run(s, 42, std::cout); });
    EXPECT_EQ(printed, "Random seed: 42\n");
    std::mt19937 reference(42);
    // Matching a fresh mt19937 from its first number on also shows that seed_run uses up no draws
    // itself.
    for (int k = 0; k < 5; ++k) EXPECT_EQ(s.draw(), reference());
}

TEST(SizeChecks, TwoStageSizes) {
    struct Case {
        int n, m;
        bool fits;
    };
    // The cases sit on both sides of M >= 10 x N - 18. For N = 10 the limit is 100 - 18 = 82, so
    // 82 fits and 81 does not. For N = 1 the formula gives -8, so {1, 100} is refused only by the
    // separate rule N >= 2.
    const Case cases[] = {{2, 2, true},  {2, 1, false},  {2, 50, true},  {1, 100, false}, {0, 0, false},
                          {3, 12, true}, {3, 11, false}, {10, 82, true}, {10, 81, false}, {10, 100, true}};
    for (const Case& c : cases) {
        // An empty string means that the sizes fit; otherwise the string is the message for the
        // user.
        EXPECT_EQ(two_stage_size_problem(c.n, c.m).empty(), c.fits) << c.n << " " << c.m;
    }
    EXPECT_EQ(two_stage_size_problem(3, 11),
              "A structure of 3 beads at 500 kb cannot be extended to 11 beads: the two-stage mode needs "
              "N >= 2 and M >= 10 x N - 18 (here N = 3, M = 11)");
}

TEST(SizeChecks, CoarseMatrixNeedsTwoRows) {
    struct Case {
        std::size_t rows;
        std::string out;
    };
    const Case cases[] = {
        {0, "File :< low.txt >has 0 rows; a structure needs at least 2 beads\n"},
        {1, "File :< low.txt >has 1 row; a structure needs at least 2 beads\n"},
        {2, ""},
    };
    for (const Case& c : cases) {
        DistanceMatrix matrix(c.rows, std::vector<double>(c.rows, 0.0));
        // The check ends the process with status 1 when it refuses a matrix, so it has to run in a
        // child. With 2 rows it returns silently and the child ends with 0.
        child_outcome child = run_in_child([&] { check_coarse_rows(matrix, "low.txt"); });
        EXPECT_EQ(child.out, c.out);
        EXPECT_EQ(child.exit_status, c.out.empty() ? 0 : 1);
    }
}

TEST(FineTuning, MakesExactlyFiveStepsPerBead) {
    // Zero beads must make no step at all, while 7 beads make 35 and 1000 make 5000.
    for (int beads : {0, 1, 7, 1000}) {
        long long calls = 0;
        auto step = [&calls] { ++calls; };
        run_fine_tuning_steps(step, beads);
        EXPECT_EQ(calls, 5LL * beads);
    }
}

TEST(OutputCheck, Cases) {
    const temp_dir scratch;
    std::string dir = scratch.path;
    write_file(dir + "/existing.txt", "keep me\n");
    ::mkdir((dir + "/sub").c_str(), 0755);
    struct Case {
        std::string path;
        std::string problem;  // after "File :< path >cannot be written: "; empty when writable
    };
    // A file used as a directory gets the same message as a missing directory. A trailing slash
    // makes the path name a directory, so "/sub/" and "/missing/" get directory messages rather
    // than being treated as new files.
    const Case cases[] = {
        {dir + "/new.txt", ""},
        {dir + "/existing.txt", ""},
        {dir + "/sub/new.txt", ""},
        {dir + "/missing/new.txt", "its directory does not exist"},
        {dir + "/existing.txt/new.txt", "its directory does not exist"},
        {dir + "/sub", "it is a directory"},
        {dir + "/sub/", "it is a directory"},
        {dir + "/missing/", "it names a directory that does not exist"},
        {"", "the path is empty"},
    };
    for (const Case& c : cases) {
        std::string expected =
            c.problem.empty() ? "" : "File :< " + c.path + " >cannot be written: " + c.problem;
        EXPECT_EQ(output_path_problem(c.path), expected) << c.path;
    }
    // The check may only look. It must neither truncate a file that exists nor leave behind an
    // empty one for a path it found writable.
    EXPECT_EQ(read_file(dir + "/existing.txt"), "keep me\n");
    EXPECT_FALSE(file_exists(dir + "/new.txt"));
    EXPECT_FALSE(file_exists(dir + "/sub/new.txt"));
}

TEST(OutputCheck, ReadOnlyFileAndDirectory) {
    // As root the checks run as an unprivileged user, for whom the permissions bind.
    const temp_dir scratch;
    std::string dir = scratch.path;
    ::chmod(dir.c_str(), 0777);
    // The folder itself was opened to everybody, so the child can reach both targets and only the
    // modes 0444 and 0555 stand in its way.
    write_file(dir + "/locked.txt", "old\n");
    ::chmod((dir + "/locked.txt").c_str(), 0444);
    ::mkdir((dir + "/ro").c_str(), 0555);
    child_outcome child = run_in_child_unprivileged([&] {
        std::cout << output_path_problem(dir + "/locked.txt") << "\n"
                  << output_path_problem(dir + "/ro/new.txt") << "\n";
    });
    ASSERT_TRUE(child.exited);
    // Status 126 is taken to mean that the switch to another user did not work, which says nothing
    // about the check, so the test is skipped.
    if (child.exit_status == 126) GTEST_SKIP() << "cannot run as an unprivileged user here";
    EXPECT_EQ(child.out, "File :< " + dir + "/locked.txt >cannot be written: the file is not writable\n" +
                             "File :< " + dir +
                             "/ro/new.txt >cannot be written: its directory is not writable\n");
    EXPECT_EQ(read_file(dir + "/locked.txt"), "old\n");
}

// ---- the program --------------------------------------------------------------------------

TEST(RunFlow, HelpPrintsUsageAndTouchesNothing) {
    Fixture f;
    std::ostringstream usage;
    print_usage(usage);
    // Help wins wherever it stands: after an input that does not exist, after -v, and even in the
    // place where -o expects its value. In that last case no file named -h may appear.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"-h"},
                                                 {"--help"},
                                                 {"-i", "missing.txt", "-o", "x.txt", "--help"},
                                                 {"-o", "-h", "-i", "m4.txt"},
                                                 {"-v", "--help"}}) {
        child_outcome run = f.run(args);
        EXPECT_EQ(run.exit_status, 0);
        EXPECT_EQ(run.out, usage.str());
    }
    EXPECT_FALSE(file_exists(f.path("x.txt")));
    // none1 is the output name used when -o is absent, so it is checked along with the names
    // given.
    EXPECT_FALSE(file_exists(f.path("none1")));
    EXPECT_FALSE(file_exists(f.path("-h")));
}

TEST(RunFlow, VersionPrintsTheVersionAndTheKernelsAndTouchesNothing) {
    Fixture f;
    // The expected kernel names come from the selection made in this test process, which relies on
    // the binary choosing the same ones on the same machine.
    const std::string kernels = std::string("kernels: exact ") + selected_cost_kernels().name +
                                ", estimate " + selected_cost_change_kernels().name + "\n";
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--version"}, {"-v"}, {"-i", "missing.txt", "-o", "x.txt", "-v"}}) {
        child_outcome run = f.run(args);
        EXPECT_EQ(run.exit_status, 0);
        EXPECT_EQ(run.out, std::string("chromlat ") + chromlat_version + "\n" + kernels);
        // The comparison above accepts whatever chromlat_version holds. The pattern adds that it
        // consists of three numbers and that the kernel names are among the known ones.
        EXPECT_TRUE(std::regex_match(run.out, std::regex("chromlat [0-9]+\\.[0-9]+\\.[0-9]+\n"
                                                         "kernels: exact (avx2|scalar), estimate "
                                                         "(avx512|avx2|scalar)\n")))
            << run.out;
    }
    EXPECT_FALSE(file_exists(f.path("x.txt")));
    EXPECT_FALSE(file_exists(f.path("none1")));
}

// Refusals are tested with every other bad input in bad_input_test.

TEST(RunFlow, OutputCheckLeavesAnExistingFileAsItWas) {
    Fixture f;
    write_file(f.path("old.txt"), "old content\n");
    // old.txt passes the output check and the run fails afterwards on the input. The old content
    // survives only if the output is not opened for writing before the input has been read.
    child_outcome run = f.run({"-i", "missing.txt", "-o", "old.txt"});
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.out, "File :< missing.txt >open error\n");
    EXPECT_EQ(read_file(f.path("old.txt")), "old content\n");
}

TEST(RunFlow, ReadOnlyOutputIsRefused) {
    // As root the run drops to an unprivileged user, for whom the permissions bind.
    Fixture f;
    ::chmod(f.dir.c_str(), 0755);
    // With mode 0755 another user can enter the folder and read m4.txt but cannot write, and the
    // file itself is read-only for everyone.
    write_file(f.path("locked.txt"), "old\n");
    ::chmod(f.path("locked.txt").c_str(), 0444);
    child_outcome run = run_chromlat_binary_unprivileged({"-i", "m4.txt", "-o", "locked.txt"}, f.dir, 60);
    ASSERT_TRUE(run.exited);
    // Either status is read as the child not getting as far as chromlat's own check, whose refusal
    // ends with 1.
    if (run.exit_status == 126 || run.exit_status == 127)
        GTEST_SKIP() << "cannot run as an unprivileged user here";
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.out, "File :< locked.txt >cannot be written: the file is not writable\n");
    EXPECT_EQ(read_file(f.path("locked.txt")), "old\n");
}

TEST(RunFlow, SingleStageRun) {
    Fixture f;
    // At the default resolution the run is single-stage, so the missing -i2 file must cause no
    // error. Likewise -l 99 must not change the bead count, which stays at the 4 rows of the
    // matrix.
    child_outcome run =
        f.run({"-i", "m4.txt", "-o", "out.txt", "-seed", "7", "-i2", "not_there.txt", "-l", "99"});
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_TRUE(starts_with(run.out, single_stage_opening(4) + "Random seed: 7\n" + seed_and_start))
        << run.out;
    EXPECT_NE(run.out.find("\nCooling started.\nTemperature: 10\nTemperature: 9\n"), std::string::npos);
    EXPECT_TRUE(ends_with(run.out, "\n500 kb structure has been generated\n"));
    // Cost lines appear only when asked for with -cost 1, as in OptionQuirksEndToEnd.
    EXPECT_EQ(run.out.find("; Cost: "), std::string::npos);
    std::vector<std::string> coordinates = lines_of(read_file(f.path("out.txt")));
    ASSERT_EQ(coordinates.size(), 4u);
    for (const std::string& line : coordinates) EXPECT_EQ(line.size(), 24u) << line;
}

TEST(RunFlow, SameSeedSameRun) {
    Fixture f;
    child_outcome first = f.run({"-i", "m4.txt", "-o", "a.txt", "-seed", "2024"});
    // Only the output name differs. Equal transcripts therefore also require that the name is not
    // printed in a successful run.
    child_outcome second = f.run({"-i", "m4.txt", "-o", "b.txt", "-seed", "2024"});
    EXPECT_EQ(first.exit_status, 0);
    EXPECT_EQ(first.out, second.out);
    EXPECT_EQ(read_file(f.path("a.txt")), read_file(f.path("b.txt")));
}

TEST(RunFlow, SeedLineWithoutSeedOption) {
    Fixture f;
    child_outcome run = f.run({"-i", "m4.txt", "-o", "out.txt"});
    EXPECT_EQ(run.exit_status, 0);
    std::vector<std::string> lines = lines_of(run.out);
    ASSERT_GT(lines.size(), 5u);
    ASSERT_TRUE(starts_with(lines[3], "Random seed: "));
    std::uint32_t seed = 0;
    // "Random seed: " is 13 characters long. What follows must be accepted by parse_seed, so that
    // a printed seed can be given back with -seed to repeat the run.
    EXPECT_TRUE(parse_seed(lines[3].substr(13), seed)) << lines[3];
    EXPECT_EQ(lines[4], "Initialization of the 3D structure started.");
}

TEST(RunFlow, OptionQuirksEndToEnd) {
    Fixture f;
    // "-o -t 5": the output goes to a file named -t, and the cooling starts at 5.
    child_outcome run = f.run({"-i", "m4.txt", "-o", "-t", "5", "-seed", "1", "-res", "0.25", "-cost", "1"});
    EXPECT_EQ(run.exit_status, 0);
    std::ostringstream opening;
    print_single_stage_opening(opening, 0.25, 4);
    EXPECT_TRUE(starts_with(run.out, opening.str()));
    // With -cost 1 the plain temperature line is still printed, and the line with the cost follows
    // it.
    EXPECT_NE(run.out.find("\nCooling started.\nTemperature: 5\nTemperature: 5; Cost: "), std::string::npos);
    EXPECT_TRUE(ends_with(run.out, "\n250 kb structure has been generated\n"));
    EXPECT_EQ(lines_of(read_file(f.path("-t"))).size(), 4u);
}

TEST(RunFlow, DefaultOutputIsNone1) {
    Fixture f;
    // The name none1 is relative, so the file ends up in the fixture folder.
    EXPECT_EQ(f.run({"-i", "m4.txt", "-seed", "3"}).exit_status, 0);
    EXPECT_EQ(lines_of(read_file(f.path("none1"))).size(), 4u);
}

TEST(RunFlow, WarningForUnrestrainedTargets) {
    Fixture f;
    DistanceMatrix matrix = lattice_walk::make(4, 11).distances();
    matrix[0][2] = matrix[2][0] = 0.0;
    // Only one of the two mirrored entries is changed. The warning counts matrix entries, not bead
    // pairs: two zeros and one negative value make 3.
    matrix[1][3] = -1.0;
    write_matrix_file(f.path("zeros.txt"), matrix);
    child_outcome run = f.run({"-i", "zeros.txt", "-seed", "9"});
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_TRUE(starts_with(run.out, single_stage_opening(4) +
                                         "Warning: File :< zeros.txt >has 3 off-diagonal targets of zero or "
                                         "less, left out of the cost as unrestrained pairs.\n"
                                         "Random seed: 9\n"))
        << run.out;
}

TEST(RunFlow, UnknownOptionsWarnedAfterTheOpeningLines) {
    Fixture f;
    std::ostringstream two_stage;
    print_two_stage_opening(two_stage, 0.1, 3, 12);
    struct Case {
        std::vector<std::string> args;
        std::string head;  // the transcript up to the seed line
    };
    // Unknown options are named in the order given, and a stray value such as the 5 after -sed
    // draws no warning of its own. In the second case -y is the value of -o and so is not unknown,
    // while -Seed is, because option names are case-sensitive.
    const std::vector<Case> cases = {
        {{"-i", "m4.txt", "-sed", "5", "-seed", "3"},
         single_stage_opening(4) + "Warning: unknown option -sed ignored\nRandom seed: 3\n"},
        {{"-x", "-i", "m4.txt", "-o", "-y", "-seed", "3", "-Seed"},
         single_stage_opening(4) +
             "Warning: unknown option -x ignored\nWarning: unknown option -Seed ignored\n" +
             "Random seed: 3\n"},
        {{"-i", "high12.txt", "-i2", "low3.txt", "-res", "0.1", "-seed", "3", "-i3", "x"},
         two_stage.str() + "Warning: unknown option -i3 ignored\nRandom seed: 3\n"},
    };
    for (const Case& c : cases) {
        child_outcome run = f.run(c.args);
        EXPECT_EQ(run.exit_status, 0) << run.out;
        EXPECT_TRUE(starts_with(run.out, c.head)) << run.out;
    }
    // Left by the second case, where -y was taken as the output name.
    EXPECT_TRUE(file_exists(f.path("-y")));
}

// Runs chromlat with one input read from a pipe. The run opens it only once its output check
// is behind it; then before_feeding runs, the content is fed and the pipe closed.
child_outcome run_fed_through_pipe(const Fixture& f, const std::vector<std::string>& args,
                                   const std::string& pipe, const std::string& content,
                                   const std::function<void()>& before_feeding) {
    EXPECT_EQ(::mkfifo(f.path(pipe).c_str(), 0600), 0);
    // Set by the feeder thread and read by the main thread after the run, hence atomic.
    std::atomic<bool> opened{false};
    std::thread feeder([&] {
        // Opening a pipe for writing blocks until somebody opens it for reading, so getting past
        // this line means that the run has reached its input.
        int fd = ::open(f.path(pipe).c_str(), O_WRONLY);
        opened = true;
        // Must come before the write. The run cannot finish reading its input until the content
        // arrives and the pipe is closed, so the change made here is in place before any structure
        // is computed.
        before_feeding();
        if (::write(fd, content.data(), content.size()) != static_cast<ssize_t>(content.size()))
            ADD_FAILURE();
        ::close(fd);
    });
    child_outcome run = f.run(args);
    // If the run ended without opening the pipe, the feeder is still blocked in its own open and
    // join would wait forever. Opening the reading end for a moment releases it; O_NONBLOCK keeps
    // this open from blocking in turn.
    if (!opened) ::close(::open(f.path(pipe).c_str(), O_RDONLY | O_NONBLOCK));
    feeder.join();
    return run;
}

// The output directory goes away during the run: the coordinates go to the console.
TEST(RunFlow, SingleStageFallbackToConsoleEndsWithStatusOne) {
    Fixture f;
    ASSERT_EQ(::mkdir(f.path("gone").c_str(), 0755), 0);
    // The link target is relative to the fixture folder. While gone exists the output check finds
    // the path writable; once it is removed, the link leads nowhere and the file cannot be
    // created. Since rmdir removes only empty directories, this also depends on the check not
    // having created out.txt.
    ASSERT_EQ(::symlink("gone/out.txt", f.path("link.txt").c_str()), 0);
    child_outcome run =
        run_fed_through_pipe(f, {"-i", "m4.pipe", "-o", "link.txt", "-seed", "4"}, "m4.pipe",
                             read_file(f.path("m4.txt")), [&] { ::rmdir(f.path("gone").c_str()); });
    // The structure was completed, but the requested file was not written, and the status has to
    // tell a calling script so.
    EXPECT_EQ(run.exit_status, 1);
    std::string fallback = "Unable to open the output file! Print the coordinates onto screen!";
    std::size_t at = run.out.find(fallback);
    ASSERT_NE(at, std::string::npos) << run.out;
    std::string rest = run.out.substr(at + fallback.size());
    const std::string closing = "500 kb structure has been generated\n";
    ASSERT_TRUE(ends_with(rest, closing));
    // Between the message and the closing line there is room for exactly 96 characters: 4 beads at
    // 24 each, the row width in the file, with nothing left over for line breaks.
    EXPECT_EQ(rest.size(), 4 * 24 + closing.size());
}

TEST(RunFlow, TwoStageRun) {
    Fixture f;
    // In two-stage mode -i is the fine matrix and -i2 the coarse one, so the opening names 3 beads
    // first and then 12.
    child_outcome run = f.run(
        {"-i", "high12.txt", "-i2", "low3.txt", "-res", "0.1", "-o", "fine.txt", "-seed", "5", "-cost", "1"});
    EXPECT_EQ(run.exit_status, 0) << run.out;
    std::ostringstream opening;
    print_two_stage_opening(opening, 0.1, 3, 12);
    EXPECT_TRUE(
        starts_with(run.out, opening.str() + "Random seed: 5\n" + seed_and_start + "Cooling started.\n"))
        << run.out;
    std::size_t expanding = run.out.find(
        "A structure at 500 kb resolution has been generated. Expanding the beads for a high-resolution "
        "structure.\n");
    ASSERT_NE(expanding, std::string::npos);
    std::string tail = run.out.substr(expanding);
    // The closing message directly after the temperature line shows that fine-tuning runs at a
    // single temperature. There is no space after the colon here, unlike in the cooling lines.
    std::size_t tuning = tail.find("\nFine-tuning started.\nTemperature:0.1\n" + fine_done);
    EXPECT_NE(tuning, std::string::npos) << tail;
    EXPECT_TRUE(ends_with(tail, fine_done));
    // Although -cost 1 is given, costs belong to the cooling stage and none may appear once the
    // expansion has begun.
    EXPECT_EQ(tail.find("Cost"), std::string::npos);
    std::vector<std::string> fine = lines_of(read_file(f.path("fine.txt")));
    ASSERT_EQ(fine.size(), 12u);
    for (std::size_t k = 0; k < fine.size(); ++k) {
        // Each row starts with the bead index, counted from 0, and eight spaces.
        EXPECT_TRUE(starts_with(fine[k], std::to_string(k) + "        ")) << fine[k];
    }
}

TEST(RunFlow, TwoStageWarningsNameEachMatrixAndSeedReplays) {
    Fixture f;
    DistanceMatrix low = lattice_walk::make(21, 5).every_tenth().distances(1.8);
    // One entry is changed here and two mirrored ones in the fine matrix, so the expected counts
    // of 1 and 2 tell the two warnings apart.
    low[0][1] = 0.0;
    write_matrix_file(f.path("low_zero.txt"), low);
    DistanceMatrix high = lattice_walk::make(12, 5).distances();
    high[3][4] = high[4][3] = -2.0;
    write_matrix_file(f.path("high_zero.txt"), high);
    std::vector<std::string> args = {"-i",   "high_zero.txt", "-i2", "low_zero.txt", "-res",
                                     "0.05", "-seed",         "8",   "-t2",          "0.05"};
    child_outcome run = f.run(args);
    EXPECT_EQ(run.exit_status, 0);
    std::ostringstream opening;
    print_two_stage_opening(opening, 0.05, 3, 12);
    // The coarse matrix is reported first, although its option comes second on the command line.
    print_unrestrained_warning(opening, "low_zero.txt", 1);
    print_unrestrained_warning(opening, "high_zero.txt", 2);
    EXPECT_TRUE(starts_with(run.out, opening.str() + "Random seed: 8\n")) << run.out;
    EXPECT_NE(run.out.find("\nFine-tuning started.\nTemperature:0.05\n"), std::string::npos);
    // Has to be read before the second run, which writes to the same default file.
    std::string first_file = read_file(f.path("none1"));
    child_outcome again = f.run(args);
    EXPECT_EQ(again.out, run.out);
    EXPECT_EQ(read_file(f.path("none1")), first_file);
    EXPECT_EQ(lines_of(first_file).size(), 12u);
}

TEST(RunFlow, TwoStageFallbackToConsoleEndsWithStatusOne) {
    Fixture f;
    ASSERT_EQ(::mkdir(f.path("gone").c_str(), 0755), 0);
    ASSERT_EQ(::symlink("gone/fine.txt", f.path("link.txt").c_str()), 0);
    // Here the coarse matrix comes through the pipe, so the output directory disappears before the
    // first stage can start.
    child_outcome run = run_fed_through_pipe(
        f, {"-i", "high12.txt", "-i2", "low3.pipe", "-res", "0.1", "-o", "link.txt", "-seed", "6"},
        "low3.pipe", read_file(f.path("low3.txt")), [&] { ::rmdir(f.path("gone").c_str()); });
    EXPECT_EQ(run.exit_status, 1);
    // No newline follows the message, so bead 0 shares its line; the index and the eight spaces
    // are part of the text searched for.
    const std::string message = fine_done + "Unable to open the output the cost file 0        ";
    std::size_t at = run.out.find(message);
    ASSERT_NE(at, std::string::npos) << run.out;
    // Starting at the fallback message makes fine[0] the message together with bead 0, which is
    // why the loop begins at 1. Exactly 12 lines also means that nothing is printed after the last
    // bead.
    std::vector<std::string> fine = lines_of(run.out.substr(at + fine_done.size()));
    ASSERT_EQ(fine.size(), 12u);
    for (std::size_t k = 1; k < fine.size(); ++k)
        EXPECT_TRUE(starts_with(fine[k], std::to_string(k) + "        "));
    EXPECT_EQ(run.out.back(), '\n');
}
