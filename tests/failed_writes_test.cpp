#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/capture.h"
#include "support/lattice_walk.h"

// A run whose output cannot be written completely is a failed run: exit status 1 and a
// message naming the file, and an earlier file of that name is never replaced by a cut-off
// one, even when the run is killed while writing. Devices and pipes are written as before.
namespace {

const std::string precious = "an earlier result that must survive\n";

struct Mode {
    const char* name;
    std::vector<std::string> inputs;  // the run's arguments but -o
};

void PrintTo(const Mode& mode, std::ostream* out) { *out << mode.name; }

const Mode single_stage{"single_stage", {"-i", "m.txt", "-seed", "3"}};
const Mode two_stage{"two_stage", {"-i", "high.txt", "-i2", "low.txt", "-res", "0.05", "-seed", "3"}};

struct Fixture {
    const temp_dir scratch;
    std::string dir = scratch.path;

    Fixture() {
        write_matrix_file(path("m.txt"), lattice_walk::make(40, 2).distances());
        lattice_walk fine = lattice_walk::make(60, 2);
        write_matrix_file(path("high.txt"), fine.distances());
        write_matrix_file(path("low.txt"), fine.every_tenth().distances(1.8));
    }
    std::string path(const std::string& name) const { return dir + "/" + name; }

    child_outcome run(
        const Mode& mode, const std::string& output, const std::function<void()>& prepare = [] {}) {
        std::vector<std::string> args = mode.inputs;
        args.insert(args.end(), {"-o", output});
        return run_chromlat_binary_prepared(args, dir, 120, prepare);
    }

    std::set<std::string> names() const {
        std::set<std::string> found;
        DIR* folder = ::opendir(dir.c_str());
        while (dirent* entry = ::readdir(folder)) found.insert(entry->d_name);
        ::closedir(folder);
        return found;
    }
};

const std::set<std::string> inputs_and_output = {".", "..", "m.txt", "high.txt", "low.txt", "out.txt"};

// The console of a run, led through a pipe, which no file size limit touches; a run's
// console fits in the pipe's buffer, so it is read once the run has ended.
struct Console_pipe {
    int ends[2] = {-1, -1};

    Console_pipe() { EXPECT_EQ(::pipe(ends), 0); }
    ~Console_pipe() {
        for (int end : ends)
            if (end >= 0) ::close(end);
    }
    void attach_in_child() const { ::dup2(ends[1], STDOUT_FILENO); }
    std::string collect() {
        ::close(ends[1]);
        ends[1] = -1;
        std::string text;
        char chunk[4096];
        for (ssize_t got; (got = ::read(ends[0], chunk, sizeof chunk)) > 0;)
            text.append(chunk, static_cast<std::size_t>(got));
        return text;
    }
};

// A limit on the size of every file the run writes, well below its coordinate file: beyond
// it a write fails as on a full disk.
constexpr rlim_t file_size_limit = 400;

std::function<void()> limit_file_size(const Console_pipe& console, bool signal_kills) {
    return [&console, signal_kills] {
        console.attach_in_child();
        rlimit limit{file_size_limit, file_size_limit};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ::signal(SIGXFSZ, signal_kills ? SIG_DFL : SIG_IGN);
    };
}

struct Complete_run {
    std::string console;
    std::string file;
};

Complete_run complete_run(Fixture& f, const Mode& mode) {
    child_outcome run = f.run(mode, "complete.txt");
    EXPECT_EQ(run.exit_status, 0) << run.out;
    Complete_run complete{run.out, read_file(f.path("complete.txt"))};
    std::remove(f.path("complete.txt").c_str());
    return complete;
}

class Failed_write : public ::testing::TestWithParam<Mode> {};

}  // namespace

TEST_P(Failed_write, DeviceWithoutSpaceIsAFailedRun) {
    Fixture f;
    child_outcome run = f.run(GetParam(), "/dev/full");
    ASSERT_TRUE(run.exited);
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_NE(run.out.find("File :< /dev/full >could not be written: No space left on device\n"),
              std::string::npos)
        << run.out;
}

TEST_P(Failed_write, FullDiskKeepsTheEarlierFileAndLeavesNoTemporary) {
    Fixture f;
    ASSERT_GT(complete_run(f, GetParam()).file.size(), 2 * file_size_limit);
    write_file(f.path("out.txt"), precious);
    Console_pipe console;
    child_outcome run = f.run(GetParam(), "out.txt", limit_file_size(console, false));
    std::string out = console.collect();
    ASSERT_TRUE(run.exited);
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_NE(
        out.find(
            "File :< out.txt >could not be written: File too large; the earlier file is kept as it was\n"),
        std::string::npos)
        << out;
    EXPECT_EQ(read_file(f.path("out.txt")), precious);
    EXPECT_EQ(f.names(), inputs_and_output);
}

TEST_P(Failed_write, RunKilledWhileWritingKeepsTheEarlierFile) {
    Fixture f;
    write_file(f.path("out.txt"), precious);
    Console_pipe console;
    child_outcome run = f.run(GetParam(), "out.txt", limit_file_size(console, true));
    EXPECT_FALSE(run.exited) << "the file size signal ends the run";
    EXPECT_NE(console.collect().find("Cooling started."), std::string::npos);
    EXPECT_EQ(read_file(f.path("out.txt")), precious);
    EXPECT_EQ(f.names(), inputs_and_output) << "the temporary file is gone with the run";
}

TEST_P(Failed_write, RegularFileIsReplacedWholeKeepingItsMode) {
    Fixture f;
    Complete_run complete = complete_run(f, GetParam());
    write_file(f.path("out.txt"), precious);
    ::chmod(f.path("out.txt").c_str(), 0640);
    child_outcome run = f.run(GetParam(), "out.txt");
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.out, complete.console);
    EXPECT_EQ(read_file(f.path("out.txt")), complete.file);
    struct stat info {};
    ASSERT_EQ(::stat(f.path("out.txt").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(f.names(), inputs_and_output);
}

TEST_P(Failed_write, LinkedFileIsReplacedAndTheLinkKept) {
    Fixture f;
    Complete_run complete = complete_run(f, GetParam());
    ::mkdir(f.path("results").c_str(), 0755);
    write_file(f.path("results/out.txt"), precious);
    ASSERT_EQ(::symlink("results/out.txt", f.path("link.txt").c_str()), 0);
    child_outcome run = f.run(GetParam(), "link.txt");
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(read_file(f.path("results/out.txt")), complete.file);
    struct stat info {};
    ASSERT_EQ(::lstat(f.path("link.txt").c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
}

TEST_P(Failed_write, DevicesAndPipesAreWrittenDirectly) {
    Fixture f;
    Complete_run complete = complete_run(f, GetParam());
    child_outcome to_null = f.run(GetParam(), "/dev/null");
    EXPECT_EQ(to_null.exit_status, 0);
    EXPECT_EQ(to_null.out, complete.console);

    ASSERT_EQ(::mkfifo(f.path("out.pipe").c_str(), 0600), 0);
    std::string received;
    std::thread reader([&] { received = read_file(f.path("out.pipe")); });
    child_outcome to_pipe = f.run(GetParam(), "out.pipe");
    ::close(
        ::open(f.path("out.pipe").c_str(), O_WRONLY | O_NONBLOCK));  // a reader still waiting gets its end
    reader.join();
    EXPECT_EQ(to_pipe.exit_status, 0);
    EXPECT_EQ(received, complete.file);
}

// A name near the file system's limit of 255 bytes leaves no room for the usual temporary
// name: the temporary file takes a shortened one, and nothing is ever written in place.
TEST_P(Failed_write, NameNearTheLimitIsReplacedWholeOrKept) {
    for (std::size_t length : {249u, 255u}) {
        SCOPED_TRACE(length);
        Fixture f;
        const std::string name = std::string(length - 4, 'n') + ".txt";
        Complete_run complete = complete_run(f, GetParam());
        write_file(f.path(name), precious);
        Console_pipe console;
        child_outcome cut = f.run(GetParam(), name, limit_file_size(console, true));
        console.collect();
        EXPECT_FALSE(cut.exited) << "the file size signal ends the run";
        EXPECT_EQ(read_file(f.path(name)), precious);

        child_outcome run = f.run(GetParam(), name);
        EXPECT_EQ(run.exit_status, 0) << run.out;
        EXPECT_EQ(read_file(f.path(name)), complete.file);
        std::set<std::string> expected = {".", "..", "m.txt", "high.txt", "low.txt", name};
        EXPECT_EQ(f.names(), expected) << "no temporary file is left";
    }
}

// Where no temporary file can be made beside an existing file, the run is refused before
// any work, and the file kept.
TEST_P(Failed_write, WritableFileInAReadOnlyFolderIsRefusedBeforeAnyWork) {
    Fixture f;
    ::chmod(f.dir.c_str(), 0755);
    for (const char* input : {"m.txt", "high.txt", "low.txt"}) ::chmod(f.path(input).c_str(), 0644);
    ::mkdir(f.path("results").c_str(), 0755);
    write_file(f.path("results/out.txt"), precious);
    ::chmod(f.path("results/out.txt").c_str(), 0666);
    ::chmod(f.path("results").c_str(), 0555);
    std::vector<std::string> args = GetParam().inputs;
    args.insert(args.end(), {"-o", "results/out.txt"});
    child_outcome run = run_chromlat_binary_unprivileged(args, f.dir, 120);
    ASSERT_TRUE(run.exited);
    if (run.exit_status == 126 || run.exit_status == 127)
        GTEST_SKIP() << "cannot run as an unprivileged user";
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(
        run.out,
        "File :< results/out.txt >cannot be written: its directory is not writable, and the file is only "
        "ever replaced whole, through a temporary file beside it\n");
    EXPECT_EQ(read_file(f.path("results/out.txt")), precious);
}

// A small file system of its own (root only): tmpfs with three inodes, one for its root.
struct Small_file_system {
    std::string path;
    bool mounted = false;
    explicit Small_file_system(std::string where) : path(std::move(where)) {
        ::mkdir(path.c_str(), 0755);
        mounted = ::mount("tmpfs", path.c_str(), "tmpfs", 0, "size=16k,nr_inodes=3") == 0;
    }
    ~Small_file_system() {
        if (mounted) ::umount2(path.c_str(), MNT_DETACH);
    }
};

// Out of inodes no temporary file can be made: refused before any work instead of the
// earlier file being cut to a fragment; with one inode free the file is replaced whole, and an
// ensemble that needs more is refused with what it needs.
TEST(Failed_write, FileSystemWithoutFreeInodesIsRefusedBeforeAnyWork) {
    Fixture f;
    Small_file_system small(f.path("small"));
    if (!small.mounted) GTEST_SKIP() << "cannot mount a tmpfs here (not root)";
    write_file(f.path("small/out.txt"), precious);
    write_file(f.path("small/filler"), "");
    child_outcome full = f.run(single_stage, "small/out.txt");
    EXPECT_EQ(full.exit_status, 1);
    EXPECT_EQ(full.out,
              "File :< small/out.txt >cannot be written: its file system has no free inode for the temporary "
              "file it is written through\n");
    EXPECT_EQ(read_file(f.path("small/out.txt")), precious);

    std::remove(f.path("small/filler").c_str());
    child_outcome ensemble =
        f.run({"ensemble", {"-i", "m.txt", "-seed", "3", "-runs", "2"}}, "small/out.txt");
    EXPECT_EQ(ensemble.exit_status, 1);
    EXPECT_EQ(ensemble.out,
              "File :< small/out.1.txt >cannot be written: its file system has room for 1 more file, and the "
              "run writes 5 new files there and one temporary file at a time\n");
    child_outcome run = f.run(single_stage, "small/out.txt");
    EXPECT_EQ(run.exit_status, 0) << run.out;
    EXPECT_EQ(read_file(f.path("small/out.txt")).size(), 40u * 25u);
}

INSTANTIATE_TEST_SUITE_P(Modes, Failed_write, ::testing::Values(single_stage, two_stage),
                         [](const auto& info) { return std::string(info.param.name); });

// The structure is written before any file that shows its scores: one of them failing leaves
// the -o file whole, the same as a run without it, and the run's status 1.
TEST_P(Failed_write, OptionalFileThatFailsKeepsTheStructure) {
    Fixture f;
    const Complete_run complete = complete_run(f, GetParam());
    for (const char* option : {"-cif", "-png", "-report", "-pdb"}) {
        std::vector<std::string> args = GetParam().inputs;
        args.insert(args.end(), {"-o", "out.txt", option, "/dev/full"});
        const child_outcome run = run_chromlat_binary(args, f.dir, 120);
        EXPECT_EQ(run.exit_status, 1) << option;
        EXPECT_EQ(read_file(f.path("out.txt")), complete.file) << option;
        std::remove(f.path("out.txt").c_str());
    }
}

// The console's reader leaving (chromlat ... | head -c 10) ends neither the run nor its files:
// the console goes quiet, every file is written as the same run writes it to a terminal, and the
// exit status is 0. A coordinate file written to that closed console is lost: exit status 1.
TEST(FailedWrites, AConsoleReaderThatLeavesLosesNoFile) {
    const temp_dir dir;
    const auto closed_console = [] {
        ::signal(SIGPIPE, SIG_DFL);
        int ends[2];
        if (::pipe(ends) != 0) ::_exit(125);
        ::close(ends[0]);
        ::dup2(ends[1], STDOUT_FILENO);
    };
    const std::vector<std::string> run{"-i", source_path("examples/example_matrix.txt"), "-seed", "7"};
    std::vector<std::string> to_files = run;
    to_files.insert(to_files.end(), {"-o", "out.txt", "-pdb", "out.pdb", "-report", "out.json"});
    const child_outcome kept = run_chromlat_binary_prepared(to_files, dir.path, 120, closed_console);
    ASSERT_TRUE(kept.exited) << "ended by a signal";
    EXPECT_EQ(kept.exit_status, 0);
    EXPECT_EQ(read_file(dir.file("out.txt")), read_file(source_path("tests/golden/single_stage_seed7.txt")));
    EXPECT_TRUE(file_exists(dir.file("out.pdb")));
    EXPECT_TRUE(file_exists(dir.file("out.json")));

    std::vector<std::string> to_console = run;
    to_console.insert(to_console.end(), {"-o", "/dev/stdout"});
    const child_outcome lost = run_chromlat_binary_prepared(to_console, dir.path, 120, closed_console);
    ASSERT_TRUE(lost.exited) << "ended by a signal";
    EXPECT_EQ(lost.exit_status, 1);
}
