/*
 * Tests the check of output paths at two levels: output_paths_problem is called directly on a
 * table of path lists, and the chromlat binary is run as a child process. Both work on a scratch
 * folder of real files and links, because the answer depends on what is on disk and not on how a
 * path is spelled. Messages are compared whole, so a changed word fails a case. After the refusals
 * the files are read back to show that they were left as they were.
 */
#include "chromlat/driver/output_check.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/capture.h"

// Every output path of a run is checked together, before any work: none may be the file of
// an input or of another output, and a link must lead into a directory that exists.
namespace {

struct Paths_case {
    const char* name;
    std::vector<Named_path> outputs;  // "D" in a path stands for the case's folder
    std::string problem;              // the whole message, "D" for the folder; empty when none
};

// Only the "D" is replaced, so "D/in.txt" with the folder /tmp/x becomes /tmp/x/in.txt. The search
// goes on behind the inserted folder; otherwise a folder whose own path contains "D/" would be
// replaced again without end.
std::string in_dir(std::string text, const std::string& dir) {
    for (std::size_t at = 0; (at = text.find("D/", at)) != std::string::npos; at += dir.size())
        text.replace(at, 1, dir);
    return text;
}

// Kept with the placeholder, since the folder is known only once the test runs.
const std::vector<Named_path> inputs = {{"-i", "D/in.txt"}, {"-i2", "D/low.txt"}};

}  // namespace

TEST(OutputPaths, EachProblemOfTheListIsNamed) {
    // When two outputs clash, the message carries the path of the later one and names both options
    // in list order. The last case fixes the precedence: -o is an input file, yet the missing
    // directory of -report is what gets reported.
    const std::vector<Paths_case> cases = {
        {"new file", {{"-o", "D/out.txt"}}, ""},
        {"same path as -i",
         {{"-o", "D/in.txt"}},
         "File :< D/in.txt >cannot be written: it is the -i input file"},
        {"same file as -i2 by another path",
         {{"-o", "D/./sub/../low.txt"}},
         "File :< D/./sub/../low.txt >cannot be written: it is the -i2 input file"},
        {"link to -i",
         {{"-o", "D/to_in.txt"}},
         "File :< D/to_in.txt >cannot be written: it is the -i input file"},
        {"hard link to -i",
         {{"-o", "D/hard_in.txt"}},
         "File :< D/hard_in.txt >cannot be written: it is the -i input file"},
        {"dangling link into a missing directory",
         {{"-o", "D/dangling.txt"}},
         "File :< D/dangling.txt >cannot be written: it is a link to D/gone/out.txt, whose directory does "
         "not exist"},
        {"dangling link into an existing directory", {{"-o", "D/pending.txt"}}, ""},
        {"two options, one new file",
         {{"-o", "D/out.txt"}, {"-report", "D/sub/../out.txt"}},
         "File :< D/sub/../out.txt >cannot be written: -o and -report name the same file"},
        {"two options, one existing file",
         {{"-o", "D/old.txt"}, {"-report", "D/to_old.txt"}},
         "File :< D/to_old.txt >cannot be written: -o and -report name the same file"},
        {"devices may repeat", {{"-o", "/dev/null"}, {"-report", "/dev/null"}, {"-log", "/dev/stdout"}}, ""},
        {"unwritable before shared",
         {{"-o", "D/in.txt"}, {"-report", "D/gone/r.txt"}},
         "File :< D/gone/r.txt >cannot be written: its directory does not exist"},
    };
    const temp_dir scratch;
    std::string dir = scratch.path;
    ::mkdir((dir + "/sub").c_str(), 0755);
    // The sub folder made above must exist, or paths such as D/sub/../out.txt would not resolve.
    write_file(dir + "/in.txt", "0 1\n1 0\n");
    write_file(dir + "/low.txt", "0 1\n1 0\n");
    write_file(dir + "/old.txt", "keep me\n");
    // A relative link target is resolved from the link's own folder, not from the working
    // directory of the test.
    ASSERT_EQ(::symlink("in.txt", (dir + "/to_in.txt").c_str()), 0);
    // A hard link has no target to read: only the identity of the file on disk shows that it is
    // the -i input.
    ASSERT_EQ(::link((dir + "/in.txt").c_str(), (dir + "/hard_in.txt").c_str()), 0);
    // The target is absolute because the expected message quotes it; the folder gone is never
    // created.
    ASSERT_EQ(::symlink((dir + "/gone/out.txt").c_str(), (dir + "/dangling.txt").c_str()), 0);
    ASSERT_EQ(::symlink("sub/later.txt", (dir + "/pending.txt").c_str()), 0);
    ASSERT_EQ(::symlink("old.txt", (dir + "/to_old.txt").c_str()), 0);
    std::vector<Named_path> in_paths;
    for (const Named_path& input : inputs) in_paths.push_back({input.option, in_dir(input.path, dir)});
    for (const Paths_case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Named_path> outputs;
        for (const Named_path& output : c.outputs)
            outputs.push_back({output.option, in_dir(output.path, dir)});
        EXPECT_EQ(output_paths_problem(outputs, in_paths), in_dir(c.problem, dir));
    }
    // The check may only look: it must neither truncate an existing output nor create the target
    // of the pending link.
    EXPECT_EQ(read_file(dir + "/old.txt"), "keep me\n");
    EXPECT_FALSE(file_exists(dir + "/sub/later.txt"));
}

// The program refuses, before any work, an output that would overwrite one of its inputs.
TEST(OutputPaths, RunNamingItsInputAsOutputIsRefusedAndTheInputKept) {
    const std::string matrix = "0 2 4 6\n2 0 2 4\n4 2 0 2\n6 4 2 0\n";
    struct Run_case {
        const char* name;
        std::vector<std::string> args;
        std::string message;
    };
    const std::vector<Run_case> cases = {
        {"single stage, -o is -i",
         {"-i", "in.txt", "-o", "in.txt"},
         "File :< in.txt >cannot be written: it is the -i input file\n"},
        {"two stages, -o is -i2",
         {"-i", "in.txt", "-i2", "low.txt", "-res", "0.1", "-o", "./low.txt"},
         "File :< ./low.txt >cannot be written: it is the -i2 input file\n"},
        {"single stage, -o links to -i",
         {"-i", "in.txt", "-o", "link.txt"},
         "File :< link.txt >cannot be written: it is the -i input file\n"},
    };
    for (const Run_case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case, so that a file damaged in one cannot affect the next.
        const temp_dir scratch;
        std::string dir = scratch.path;
        write_file(dir + "/in.txt", matrix);
        write_file(dir + "/low.txt", matrix);
        ASSERT_EQ(::symlink("in.txt", (dir + "/link.txt").c_str()), 0);
        child_outcome run = run_chromlat_binary(c.args, dir, 60);
        EXPECT_EQ(run.exit_status, 1);
        // Equality with the whole output also shows that nothing else was printed before the
        // refusal.
        EXPECT_EQ(run.out, c.message);
        EXPECT_EQ(read_file(dir + "/in.txt"), matrix);
        EXPECT_EQ(read_file(dir + "/low.txt"), matrix);
    }
}

// In the single-stage mode -i2 is not read, so naming it as the output stays allowed.
TEST(OutputPaths, SingleStageIgnoresI2) {
    const temp_dir scratch;
    std::string dir = scratch.path;
    write_file(dir + "/in.txt", "0 2\n2 0\n");
    write_file(dir + "/low.txt", "old\n");
    child_outcome run =
        run_chromlat_binary({"-i", "in.txt", "-i2", "low.txt", "-o", "low.txt", "-seed", "1"}, dir, 60);
    EXPECT_EQ(run.exit_status, 0) << run.out;
    // The 50 bytes expected cannot be the 4 bytes of "old\n", so the file was really replaced.
    EXPECT_EQ(read_file(dir + "/low.txt").size(), 2u * 25u);
}
