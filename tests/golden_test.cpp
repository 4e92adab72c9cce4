/*
 * Runs the chromlat binary once per table row in a scratch directory and compares its console text
 * and its -o file with a stored pair of files. Rows may share a pair: that is how options meant to
 * change nothing are held to the transcript of the plain run.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/capture.h"

// Seeded runs on the bundled examples replay byte for byte: console transcript and output file.
namespace {

struct golden_run {
    // Becomes the suffix of the test's name, so googletest needs it unique and made of letters,
    // digits and underscores.
    const char* name;
    std::vector<std::string> args;  // input paths relative to the source tree
    const char* golden;             // tests/golden/<golden>.console and .txt
};

class Golden : public ::testing::TestWithParam<golden_run> {};

}  // namespace

TEST_P(Golden, SeededRunMatchesTranscriptAndFile) {
    const golden_run& run = GetParam();
    const temp_dir scratch;
    const std::string dir = scratch.path;
    std::vector<std::string> args;
    // Only arguments that begin with examples/ are rebased onto the source tree; option names and
    // values such as 0.05 pass unchanged.
    for (const std::string& arg : run.args)
        args.push_back(arg.rfind("examples/", 0) == 0 ? source_path(arg) : arg);
    // Appended last, where they win over an earlier -o or -seed in a row; the stored files belong
    // to seed 7.
    args.insert(args.end(), {"-o", dir + "/out.txt", "-seed", "7"});

    child_outcome outcome = run_chromlat_binary(args, dir);
    // Stops here if the child did not exit by itself, since its status would then mean nothing.
    ASSERT_TRUE(outcome.exited);
    EXPECT_EQ(outcome.exit_status, 0);
    const std::string golden = std::string("tests/golden/") + run.golden;
    EXPECT_EQ(outcome.out, read_file(source_path(golden + ".console")));
    EXPECT_EQ(read_file(dir + "/out.txt"), read_file(source_path(golden + ".txt")));
}

INSTANTIATE_TEST_SUITE_P(
    Examples, Golden,
    ::testing::Values(golden_run{"single_stage", {"-i", "examples/example_matrix.txt"}, "single_stage_seed7"},
                      golden_run{"two_stage",
                                 {"-res", "0.05", "-i2", "examples/two_stage_coarse_matrix.txt", "-i",
                                  "examples/two_stage_fine_matrix.txt"},
                                 "two_stage_seed7"},
                      // Excluded volume and refinement at their off values change nothing; the
                      // refinement settings and -refine itself leave a single-stage run alone.
                      golden_run{"single_stage_options_off",
                                 {"-i", "examples/example_matrix.txt", "-exclude", "0", "-refine", "0"},
                                 "single_stage_seed7"},
                      golden_run{"single_stage_refine_ignored",
                                 {"-i", "examples/example_matrix.txt", "-refine", "1", "-rwindow", "3"},
                                 "single_stage_seed7"},
                      golden_run{"two_stage_options_off",
                                 {"-res", "0.05", "-i2", "examples/two_stage_coarse_matrix.txt", "-i",
                                  "examples/two_stage_fine_matrix.txt", "-exclude", "0", "-refine", "0",
                                  "-rwindow", "4", "-rsweeps", "3", "-rt", "0.5"},
                                 "two_stage_seed7"}),
    [](const auto& info) { return std::string(info.param.name); });
