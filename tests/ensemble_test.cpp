/*
 * Checks the parts that carry a numbered set of simulation runs from start to finish. Run numbers
 * start at 1 and are handed to a chosen number of threads, each run gets its own file names, and
 * the run and thread counts are read from text with a message on refusal. The results end in a
 * tab-separated table that marks one best run, and in a console line for a single run. The tests
 * share no state beyond a NaN constant, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "chromlat/ensemble/ensemble_size.h"
#include "chromlat/ensemble/run_paths.h"
#include "chromlat/ensemble/run_pool.h"
#include "chromlat/output/ensemble_table.h"

namespace {

const double nan_value = std::numeric_limits<double>::quiet_NaN();

}  // namespace

TEST(Run_pool, EveryRunOnceWhateverTheThreadCount) {
    for (int runs : {1, 2, 7, 40}) {
        for (int threads : {1, 3, 8, 64}) {
            // The extra slot is for index 0, which must stay at zero because runs are numbered
            // from 1. The counters are atomic since several threads may add to the vector at once.
            std::vector<std::atomic<int>> calls(static_cast<std::size_t>(runs) + 1);
            run_on_threads(runs, threads, [&](int run) { calls[static_cast<std::size_t>(run)]++; });
            EXPECT_EQ(calls[0], 0);
            for (int run = 1; run <= runs; ++run) EXPECT_EQ(calls[static_cast<std::size_t>(run)], 1) << run;
        }
    }
}

TEST(Run_pool, RunsAtOnceNeverExceedTheThreads) {
    std::atomic<int> running{0};
    std::atomic<int> most{0};
    run_on_threads(24, 3, [&](int) {
        const int now = ++running;
        int seen = most.load();
        // A failed exchange reloads seen, so the loop ends when this thread has stored its count
        // or another has stored one at least as high.
        while (now > seen && !most.compare_exchange_weak(seen, now)) {
        }
        // The pause makes runs overlap; with instant runs the limit would hardly be put to the
        // test.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        --running;
    });
    EXPECT_LE(most.load(), 3);
    // How many runs really overlap is up to the scheduler, so only one is demanded.
    EXPECT_GE(most.load(), 1);
}

TEST(Run_pool, OneThreadRunsInOrderOnTheCallingThread) {
    std::vector<int> order;
    const std::thread::id caller = std::this_thread::get_id();
    run_on_threads(5, 1, [&](int run) {
        EXPECT_EQ(std::this_thread::get_id(), caller);
        // There is no lock here because the single thread is the caller itself, which the line
        // above checks.
        order.push_back(run);
    });
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4, 5}));
}

TEST(Run_pool, AFailedRunStopsNewRunsAndIsRethrown) {
    std::mutex lock;
    std::vector<int> started;
    // The run is recorded before it may throw, so the failing run 2 appears in the list as well.
    auto run_one = [&](int run) {
        {
            std::lock_guard<std::mutex> hold(lock);
            started.push_back(run);
        }
        if (run == 2) throw std::runtime_error("run 2 failed");
    };
    EXPECT_THROW(run_on_threads(100, 1, run_one), std::runtime_error);
    // On one thread run 1 finishes, run 2 throws, and runs 3 to 100 must not start.
    EXPECT_EQ(started, (std::vector<int>{1, 2}));
    // On several threads the runs already started finish; none starts twice.
    started.clear();
    EXPECT_THROW(run_on_threads(100, 4, run_one), std::runtime_error);
    // Threads record their runs in any order; sorting puts a repeated number next to its twin and
    // allows the binary search.
    std::sort(started.begin(), started.end());
    EXPECT_EQ(std::adjacent_find(started.begin(), started.end()), started.end());
    EXPECT_TRUE(std::binary_search(started.begin(), started.end(), 2));
}

TEST(Run_paths, RunNumberGoesBeforeTheLastExtension) {
    struct Case {
        const char* path;
        const char* run_3;
        const char* table;
        const char* log_3;
    };
    // A dot counts as the start of an extension only inside the file name and not as its first
    // character, so "dir.v2/out" becomes "dir.v2/out.3". The table and log names replace the
    // extension: "out.txt" gives "out.3.log".
    const Case cases[] = {
        {"out.txt", "out.3.txt", "out.ensemble.tsv", "out.3.log"},
        {"out", "out.3", "out.ensemble.tsv", "out.3.log"},
        {"dir/out.pdb", "dir/out.3.pdb", "dir/out.ensemble.tsv", "dir/out.3.log"},
        {"dir.v2/out", "dir.v2/out.3", "dir.v2/out.ensemble.tsv", "dir.v2/out.3.log"},
        {"a/b.tar.gz", "a/b.tar.3.gz", "a/b.tar.ensemble.tsv", "a/b.tar.3.log"},
        {".hidden", ".hidden.3", ".hidden.ensemble.tsv", ".hidden.3.log"},
        {"/tmp/.x.txt", "/tmp/.x.3.txt", "/tmp/.x.ensemble.tsv", "/tmp/.x.3.log"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run_path(c.path, 3), c.run_3) << c.path;
        EXPECT_EQ(ensemble_table_path(c.path), c.table) << c.path;
        EXPECT_EQ(run_log_path(c.path, 3), c.log_3) << c.path;
    }
    EXPECT_EQ(run_path("out.txt", 12), "out.12.txt");
}

TEST(Ensemble_size, AcceptedValues) {
    struct Case {
        const char* runs;
        const char* threads;
        int cores;
        int expected_runs;
        int expected_threads;
    };
    // With 4 cores, "0" threads becomes 4, and 16 is still accepted although there are only 3
    // runs. "012" is read as decimal 12, not as octal 10.
    const Case cases[] = {
        {"1", "1", 4, 1, 1},    {"8", "0", 4, 8, 4},           {"3", "16", 4, 3, 16},
        {"012", "2", 4, 12, 2}, {"100000", "1", 1, 100000, 1},
    };
    for (const Case& c : cases) {
        Ensemble_size size;
        EXPECT_EQ(read_ensemble_size(c.runs, c.threads, c.cores, size), "") << c.runs << " " << c.threads;
        EXPECT_EQ(size.runs, c.expected_runs);
        EXPECT_EQ(size.threads, c.expected_threads);
    }
}

TEST(Ensemble_size, RefusedValuesSayWhatIsAllowed) {
    const std::string runs_rule = "The -runs value must be a whole number of runs from 1 to 100000, not \"";
    const std::string threads_rule =
        "The -threads value must be a whole number from 1 to 16 (4 x the 4 cores), or 0 for every core, not "
        "\"";
    struct Case {
        const char* runs;
        const char* threads;
        std::string message;
    };
    // 2147483647 and 2147483648 lie on either side of the largest 32-bit int, and both must give
    // the ordinary message. The leading blank in " 3" is refused too.
    const Case cases[] = {
        {"0", "1", runs_rule + "0\""},           {"-2", "1", runs_rule + "-2\""},
        {"100001", "1", runs_rule + "100001\""}, {"2147483647", "1", runs_rule + "2147483647\""},
        {"2.5", "1", runs_rule + "2.5\""},       {"", "1", runs_rule + "\""},
        {"x", "1", runs_rule + "x\""},           {"2147483648", "1", runs_rule + "2147483648\""},
        {" 3", "1", runs_rule + " 3\""},         {"2", "17", threads_rule + "17\""},
        {"2", "-1", threads_rule + "-1\""},      {"2", "1e3", threads_rule + "1e3\""},
        {"2", "", threads_rule + "\""},          {"2", "99999999999", threads_rule + "99999999999\""},
    };
    for (const Case& c : cases) {
        // Neither 5 nor 6 is a value under test, so finding them afterwards shows that a refusal
        // leaves size untouched.
        Ensemble_size size{5, 6};
        EXPECT_EQ(read_ensemble_size(c.runs, c.threads, 4, size), c.message) << c.runs << " " << c.threads;
        EXPECT_EQ(size.runs, 5);
        EXPECT_EQ(size.threads, 6);
    }
}

TEST(Ensemble_size, AvailableCoresIsAtLeastOne) { EXPECT_GE(available_cores(), 1); }

TEST(Ensemble_table, LayoutAndBestRun) {
    // Run 2 leaves out its last two fields and run 3 its last four; these print as 0 pairs and
    // nan. A negative NaN must print without its sign, and 1.2341 seconds is cut to 1.234.
    const std::vector<Run_summary> runs = {
        {1, 41, 12.5, 0.81, 0.79, 1.2341, 120, 0.75, 80, 0.875},
        {2, 42, 10.25, 0.93, 0.9, 0.5, 120, 0.5},
        {3, 43, 9.0, nan_value, -nan_value, 12.0},
    };
    std::ostringstream table;
    write_ensemble_table(table, runs);
    EXPECT_EQ(
        table.str(),
        "run\tseed\ttotal_cost\tspearman\tpearson\twall_seconds\tbest\tmeasured_pairs\tmeasured_spearman\t"
        "filled_pairs\tfilled_spearman\n"
        "1\t41\t12.5\t0.81\t0.79\t1.234\t0\t120\t0.75\t80\t0.875\n"
        "2\t42\t10.25\t0.93\t0.9\t0.500\t1\t120\t0.5\t0\tnan\n"
        "3\t43\t9\tnan\tnan\t12.000\t0\t0\tnan\t0\tnan\n");
}

TEST(Ensemble_table, BestRunRanksSpearmanThenCostThenRun) {
    struct Case {
        std::vector<Run_summary> runs;
        std::size_t best;
    };
    // The highest Spearman value wins, then the lower cost, then the earlier run. NaN ranks below
    // every number, so -0.9 at cost 9 beats NaN at cost 1, while two NaNs are settled by cost. The
    // expected value is a position from 0, not a run number.
    const Case cases[] = {
        {{{1, 1, 5, 0.5, 0, 0}}, 0},
        {{{1, 1, 5, 0.5, 0, 0}, {2, 2, 9, 0.7, 0, 0}}, 1},
        {{{1, 1, 5, 0.7, 0, 0}, {2, 2, 4, 0.7, 0, 0}}, 1},
        {{{1, 1, 4, 0.7, 0, 0}, {2, 2, 4, 0.7, 0, 0}}, 0},
        {{{1, 1, 1, nan_value, 0, 0}, {2, 2, 9, -0.9, 0, 0}}, 1},
        {{{1, 1, 3, nan_value, 0, 0}, {2, 2, 2, nan_value, 0, 0}}, 1},
    };
    for (const Case& c : cases) EXPECT_EQ(best_run_index(c.runs), c.best);
}

TEST(Ensemble_table, ConsoleLine) {
    std::ostringstream line;
    print_run_line(line, Run_summary{3, 44, 12.5, 0.9, 0.8, 1.837}, 8);
    EXPECT_EQ(line.str(), "Run 3 of 8: seed 44, total cost 12.5, 1.84 s\n");
}
