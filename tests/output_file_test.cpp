/*
 * Exercises the writing of output files, from the result of a single write to the cleanup when a
 * signal ends the run. try_write_output_file takes a path and a function that fills a stream, and
 * returns a result whose problem text is empty on success; write_output_file prints that text as a
 * line and returns a bool. An ordinary file is replaced by way of a temporary one beside it, so
 * the later tests cover what this needs: file mode, link targets, paths written directly and
 * tracked temporary files.
 */
#include "chromlat/output/output_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "chromlat/output/temporary_files.h"
#include "support/capture.h"

namespace {

// Gives 10 bytes, fewer than the 28 of the older file in the tests, so a leftover tail of the old
// content would show.
const Content_writer two_lines = [](std::ostream& out) { out << "first\n" << 2.5 << "\n"; };

}  // namespace

TEST(OutputFile, WritesCompleteFilesAndNamesEveryFailure) {
    // Opening and writing fail separately: /dev/full can be opened, but each write to it fails for
    // lack of space, so opened is true while problem is set.
    struct Case {
        const char* name;
        std::string path;  // "D/" stands for a fresh folder
        bool opened;
        std::string problem;  // whole message, "D/" for the folder; empty on success
    };
    const std::vector<Case> cases = {
        {"new file", "D/new.txt", true, ""},
        {"existing file", "D/old.txt", true, ""},
        {"device", "/dev/null", true, ""},
        {"device without space", "/dev/full", true,
         "File :< /dev/full >could not be written: No space left on device"},
        {"missing directory", "D/gone/new.txt", false,
         "File :< D/gone/new.txt >cannot be opened for writing: No such file or directory"},
        {"directory", "D/", false, "File :< D/ >cannot be opened for writing: Is a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const temp_dir scratch;
        std::string dir = scratch.path;
        write_file(dir + "/old.txt", "an older and longer content\n");
        auto in_dir = [&](std::string text) {
            for (std::size_t at = 0; (at = text.find("D/", at)) != std::string::npos; at += dir.size())
                text.replace(at, 1, dir);
            return text;
        };
        Output_result result = try_write_output_file(in_dir(c.path), two_lines);
        EXPECT_EQ(result.opened, c.opened);
        EXPECT_EQ(result.problem, in_dir(c.problem));
        EXPECT_EQ(result.written(), c.problem.empty());
        // Only files in the folder are read back; the rfind call at position 0 tests whether the
        // path starts with "D/".
        if (c.problem.empty() && c.path.rfind("D/", 0) == 0) {
            EXPECT_EQ(read_file(in_dir(c.path)), "first\n2.5\n");
        }
    }
}

// Where no temporary file can be made beside it, a file is never written in place.
TEST(OutputFile, NoTemporaryFileMeansNoWriteAndTheEarlierFileKept) {
    const temp_dir scratch;
    std::string dir = scratch.path;
    ::chmod(dir.c_str(), 0755);
    // The modes set next let anyone write the file but nobody without privileges add a name to the
    // folder. Writing in place would therefore succeed, and only the missing temporary file can
    // cause the refusal.
    write_file(dir + "/old.txt", "an older and longer content\n");
    ::chmod((dir + "/old.txt").c_str(), 0666);
    ::chmod(dir.c_str(), 0555);
    // Root is not bound by permission bits, so the write has to run as an unprivileged user.
    child_outcome outcome = run_in_child_unprivileged([&] {
        Output_result result = try_write_output_file(dir + "/old.txt", two_lines);
        std::cout << result.problem << "|" << result.opened;
    });
    ::chmod(dir.c_str(), 0755);
    // The folder is made writable again before the test can end here, as its entries could not be
    // deleted under mode 0555.
    if (outcome.exit_status == 126) GTEST_SKIP() << "cannot run as an unprivileged user";
    EXPECT_EQ(outcome.out,
              "File :< " + dir +
                  "/old.txt >cannot be written: no temporary file can be made beside it: Permission "
                  "denied; the earlier file is kept as it was|0");
    EXPECT_EQ(read_file(dir + "/old.txt"), "an older and longer content\n");
}

TEST(OutputFile, NewFileTakesTheUsualMode) {
    const temp_dir scratch;
    std::string dir = scratch.path;
    // A fixed mask makes the expected mode independent of the caller's: 0666 without the bits of
    // 022 is 0644.
    mode_t mask = ::umask(022);
    ASSERT_TRUE(try_write_output_file(dir + "/new.txt", two_lines).written());
    ::umask(mask);
    struct stat info {};
    ASSERT_EQ(::stat((dir + "/new.txt").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0644u);
}

TEST(OutputFile, FailurePrintsOneLineAndReturnsFalse) {
    // Starts as true, so that false can only come from the call.
    bool written = true;
    std::string out = capture_stdout([&] { written = write_output_file("/dev/full", two_lines); });
    EXPECT_FALSE(written);
    EXPECT_EQ(out, "File :< /dev/full >could not be written: No space left on device\n");
}

// The chain runs from a.txt over b.txt to sub/c.txt, whose folder does not exist, so the target
// must be found without the file being there. A path that is no link comes back unchanged.
TEST(OutputFile, LinksAreFollowedToTheFileReplaced) {
    const temp_dir scratch;
    std::string dir = scratch.path;
    ASSERT_EQ(::symlink("b.txt", (dir + "/a.txt").c_str()), 0);
    ASSERT_EQ(::symlink((dir + "/sub/c.txt").c_str(), (dir + "/b.txt").c_str()), 0);
    EXPECT_EQ(output_target(dir + "/a.txt"), dir + "/sub/c.txt");
    EXPECT_EQ(output_target(dir + "/plain.txt"), dir + "/plain.txt");
    EXPECT_TRUE(written_directly("/dev/stdout"));
    EXPECT_TRUE(written_directly("/proc/self/fd/1"));
    EXPECT_FALSE(written_directly(dir + "/a.txt"));
}

// A signal that ends the run takes the temporary files being written with it, and still ends
// the process; files no longer tracked stay.
TEST(OutputFile, EndingSignalRemovesTrackedTemporaryFiles) {
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal_number);
        temp_dir dir;
        write_file(dir.file(".out.txt.partial"), "cut off");
        write_file(dir.file("kept.txt"), "kept");
        // The signal ends the process that raises it, so this runs in a child and the parent
        // inspects the files.
        child_outcome outcome = run_in_child([&] {
            track_temporary_file(dir.file(".out.txt.partial"));
            release_temporary_file(track_temporary_file(dir.file("kept.txt")));
            ::raise(signal_number);
        });
        // The child must die from the signal, not leave through a normal exit after the cleanup.
        EXPECT_FALSE(outcome.exited);
        EXPECT_FALSE(file_exists(dir.file(".out.txt.partial")));
        EXPECT_TRUE(file_exists(dir.file("kept.txt")));
    }
}
