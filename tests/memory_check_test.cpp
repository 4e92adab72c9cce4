#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cctype>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "chromlat/input/memory_limit.h"
#include "support/capture.h"
#include "support/sanitizer.h"

namespace {

constexpr rlim_t mebibyte = rlim_t{1} << 20;

std::function<void()> limit_to(int resource, rlim_t bytes) {
    return [resource, bytes] {
        const rlimit limit{bytes, bytes};
        ::setrlimit(resource, &limit);
    };
}

// One line of n targets: a refusal made at the first row never reads the second.
std::string wide_row(int n) {
    std::string row;
    for (int k = 0; k < n; ++k) row += k ? " 1" : "0";
    return row + "\nnot a row\n";
}

const std::string precious = "an earlier structure\n";

struct Refusal {
    const char* name;
    std::vector<std::string> args;  // in the run's folder, which holds the files below
    int resource;
    std::string message;
};

// With -o only, a dense run of N beads needs 24 bytes a pair and 2.5 KB a bead; an optional
// output adds the scoring's pairs (32 bytes each, at most 1.01 x 2^22 of them).
const std::vector<Refusal> refusals() {
    const std::string address_space = "the address-space limit of 315 MB of this process (ulimit -v)";
    const std::string fewer = "; a matrix of fewer beads needs less\n";
    return {
        {"distances",
         {"-i", "wide.txt", "-o", "out.txt"},
         RLIMIT_AS,
         "File :< wide.txt >has 5000 columns: the run needs about 613 MB at its peak, more than fits in " +
             address_space + fewer},
        {"distances scored",
         {"-i", "wide.txt", "-o", "out.txt", "-report", "out.json"},
         RLIMIT_AS,
         "File :< wide.txt >has 5000 columns: the run needs about 748 MB at its peak, more than fits in " +
             address_space + fewer},
        {"distances under a data limit",
         {"-i", "wide.txt", "-o", "out.txt"},
         RLIMIT_DATA,
         "File :< wide.txt >has 5000 columns: the run needs about 613 MB at its peak, more than fits in the "
         "data limit of 315 MB of this process (ulimit -d)" +
             fewer},
        {"two stages: the fine matrix beside the coarse one",
         {"-res", "0.05", "-i2", "coarse.txt", "-i", "wide.txt", "-o", "out.txt"},
         RLIMIT_AS,
         "File :< wide.txt >has 5000 columns: the run needs about 613 MB at its peak, more than fits in " +
             address_space + fewer},
        {"contact pairs",
         {"-contacts", "pairs.txt", "-o", "out.txt"},
         RLIMIT_AS,
         "File :< pairs.txt >has 10000 bins: the run needs about 2426 MB at its peak, more than fits in " +
             address_space + "; a coarser resolution or a shorter -chrom region needs less\n"},
    };
}

class MemoryRefusal : public testing::TestWithParam<Refusal> {};

// Refused before any work: the output file stays as it was, and nothing past the size is read.
TEST_P(MemoryRefusal, MessageExitOneOutputUntouched) {
#if defined(CHROMLAT_TEST_UNDER_ASAN)
    GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit allows";
#endif
    const temp_dir folder;
    write_file(folder.file("wide.txt"), wide_row(5000));
    write_file(folder.file("coarse.txt"), "0 5 9\n5 0 5\n9 5 0\n");
    write_file(folder.file("pairs.txt"), "0 1 5\n1 2 5\n2 3 5\n0 9999 1\n");
    write_file(folder.file("out.txt"), precious);
    const child_outcome run = run_chromlat_binary_prepared(GetParam().args, folder.path, 60,
                                                           limit_to(GetParam().resource, 300 * mebibyte));
    ASSERT_TRUE(run.exited);
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.out, GetParam().message);
    EXPECT_EQ(read_file(folder.file("out.txt")), precious);
    EXPECT_FALSE(file_exists(folder.file("out.json")));
}

INSTANTIATE_TEST_SUITE_P(Table, MemoryRefusal, testing::ValuesIn(refusals()), [](const auto& info) {
    std::string name;
    for (const char c : std::string(info.param.name))
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
});

// Each thread's stack and malloc arena take address space: when the threads alone make the run too large, the
// message says that one thread fits, and with one thread the run goes on to read the matrix.
TEST(MemoryCheck, ThreadStacksCountAgainstTheAddressSpace) {
#if defined(CHROMLAT_TEST_UNDER_ASAN)
    GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit allows";
#endif
    const temp_dir folder;
    write_file(folder.file("wide.txt"), wide_row(2000));
    const auto limited = [] {
        limit_to(RLIMIT_STACK, 512 * mebibyte)();
        limit_to(RLIMIT_AS, 1100 * mebibyte)();
    };
    const child_outcome two = run_chromlat_binary_prepared(
        {"-i", "wide.txt", "-o", "out.txt", "-threads", "2"}, folder.path, 60, limited);
    EXPECT_EQ(two.exit_status, 1);
    EXPECT_EQ(two.out,
              "File :< wide.txt >has 2000 columns: the run needs about 101 MB at its peak, which would fit, "
              "but not "
              "beside the stacks and malloc arenas of its 2 threads (1208 MB) in the address-space limit of "
              "1153 MB "
              "of this process (ulimit -v); with -threads 1 it fits\n");
    const child_outcome one = run_chromlat_binary_prepared(
        {"-i", "wide.txt", "-o", "out.txt", "-threads", "1"}, folder.path, 60, limited);
    EXPECT_EQ(one.exit_status, 1);
    EXPECT_EQ(
        one.out,
        "File :< wide.txt >has an empty row\nFile :< wide.txt >line 2 begins with \"not\", which is not a "
        "number\n");
}

// Twenty threads of a small run under ulimit -v: the threads' reserves are what does not fit.
TEST(MemoryCheck, TheThreadsReservesAreNamedWhenTheyAreWhatDoesNotFit) {
#if defined(CHROMLAT_TEST_UNDER_ASAN)
    GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit allows";
#endif
    const temp_dir folder;
    write_file(folder.file("m.txt"), wide_row(60));
    const auto limited = [] {
        limit_to(RLIMIT_STACK, 8 * mebibyte)();
        limit_to(RLIMIT_AS, 1000 * mebibyte)();
    };
    const child_outcome run = run_chromlat_binary_prepared(
        {"-i", "m.txt", "-o", "out.txt", "-runs", "20", "-threads", "20"}, folder.path, 60, limited);
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.out,
              "File :< m.txt >has 60 columns: the run needs about 1 MB at its peak, which would fit, but not "
              "beside the stacks and malloc arenas of its 20 threads (1510 MB) in the address-space limit of "
              "1049 MB of this process (ulimit -v); with -threads 1 it fits\n");
}

// The examples, as the golden runs make them, fit in the address space the banded test allows.
TEST(MemoryCheck, ExamplesRunWithinAModestAddressSpace) {
#if defined(CHROMLAT_TEST_UNDER_ASAN)
    GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit allows";
#endif
    const temp_dir folder;
    const std::vector<std::vector<std::string>> runs{
        {"-i", source_path("examples/example_matrix.txt")},
        {"-res", "0.05", "-i2", source_path("examples/two_stage_coarse_matrix.txt"), "-i",
         source_path("examples/two_stage_fine_matrix.txt"), "-report", "out.json", "-png", "out.png"},
        {"-contacts", source_path("examples/sample.mcool") + "::/resolutions/50000", "-chrom", "chr2", "-res",
         "0.05", "-runs", "2", "-threads", "2", "-table", "out.tsv"},
    };
    for (std::vector<std::string> args : runs) {
        SCOPED_TRACE(args[1]);
        args.insert(args.end(), {"-o", "out.txt", "-seed", "7"});
        const child_outcome run =
            run_chromlat_binary_prepared(args, folder.path, 120, limit_to(RLIMIT_AS, 300 * mebibyte));
        EXPECT_EQ(run.exit_status, 0) << run.out;
    }
}

struct Cgroup_case {
    const char* name;
    std::string self;                                        // /proc/self/cgroup
    std::vector<std::pair<std::string, std::string>> files;  // under the root: path, content
    double limit;
    std::string file;  // the limiting file under the root, empty for none
};

// The smallest limit on the path up to the root counts; "max" and v1's "no limit" number are none.
TEST(MemoryCheck, ControlGroupLimitFromItsFiles) {
    const std::vector<Cgroup_case> cases{
        {"v2, a parent's limit",
         "0::/a/b\n",
         {{"a/b/memory.max", "max\n"}, {"a/memory.max", "2000000000\n"}},
         2e9,
         "a/memory.max"},
        {"v2, the group's own",
         "0::/a/b\n",
         {{"a/b/memory.max", "1500000000\n"}, {"a/memory.max", "2000000000\n"}},
         1.5e9,
         "a/b/memory.max"},
        {"v2 without limits", "0::/a\n", {{"a/memory.max", "max\n"}, {"memory.max", "max\n"}}, INFINITY, ""},
        {"hybrid: v2 under unified",
         "0::/u\n",
         {{"unified/u/memory.max", "3000000000\n"}},
         3e9,
         "unified/u/memory.max"},
        {"v1 memory controller",
         "5:cpu,memory:/g\n0::/\n",
         {{"memory/g/memory.limit_in_bytes", "1000000000\n"}},
         1e9,
         "memory/g/memory.limit_in_bytes"},
        {"v1 without a limit",
         "4:memory:/g\n",
         {{"memory/g/memory.limit_in_bytes", "9223372036854771712\n"}},
         9223372036854771712.0,
         "memory/g/memory.limit_in_bytes"},
        {"no memory controller", "3:cpu:/g\n", {}, INFINITY, ""},
    };
    for (const Cgroup_case& c : cases) {
        SCOPED_TRACE(c.name);
        const temp_dir folder;
        write_file(folder.file("self"), c.self);
        for (const auto& [path, content] : c.files) {
            std::filesystem::create_directories(
                std::filesystem::path(folder.path + "/" + path).parent_path());
            write_file(folder.path + "/" + path, content);
        }
        std::string file;
        EXPECT_EQ(cgroup_memory_limit({folder.file("self"), folder.path}, file), c.limit);
        EXPECT_EQ(file, c.file.empty() ? "" : folder.path + "/" + c.file);
    }
}

}  // namespace
