// Ensembles on threads: the chromlat program run as a user runs it, with -runs K -threads K
// on exact-distance matrices of known chains, against one run alone. Per bead count and K:
// wall time, its ratio to one run alone (the median of three), throughput (K x one run's
// time / this time, ideally K),
// peak resident memory of the process, and the load average of the machine just before.
// Side by side, the same K runs as K separate processes started at once (what a user would
// do without -runs): their wall time, its ratio to one run, and the sum of their peak memory.
// When both ratios rise alike, what slows the runs is the machine (cores, memory bandwidth,
// shared caches), not the threads. To tell those apart: cpu_x is the processor time per run
// against one run alone (the runs do the same steps either way), and cores the processor
// time over the wall time. cpu_x near 1 with cores below K: the runs waited for cores held by
// other work. cpu_x above 1: each step took longer, from caches or memory bandwidth.
// Usage: ensemble_bench [--beads N ...] [--runs K ...]   (default 400 1000 and 1 4 8 12)
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/lattice_walk.h"

namespace {

struct Measurement {
    double seconds;
    double peak_mb;
    double cpu_seconds;  // user and system time of all the programs
    int status;
};

pid_t start_program(const std::vector<std::string>& args) {
    const pid_t child = fork();
    if (child == 0) {
        const int null_fd = open("/dev/null", O_WRONLY);
        dup2(null_fd, STDOUT_FILENO);
        std::vector<char*> argv;
        for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    return child;
}

// Runs the programs at once with their console sent to /dev/null; the wall time until the
// last ends, the sum of their peak memory, and the first failed status.
Measurement run_programs(const std::vector<std::vector<std::string>>& programs) {
    const auto start = std::chrono::steady_clock::now();
    std::vector<pid_t> children;
    for (const auto& args : programs) children.push_back(start_program(args));
    Measurement m{0.0, 0.0, 0.0, 0};
    for (pid_t child : children) {
        int status = 0;
        struct rusage usage {};
        wait4(child, &status, 0, &usage);
        m.peak_mb += static_cast<double>(usage.ru_maxrss) / 1024.0;
        m.cpu_seconds += static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
        const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (m.status == 0) m.status = code;
    }
    m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return m;
}

std::vector<int> numbers_after(int argc, char** argv, const std::string& flag, std::vector<int> fallback) {
    std::vector<int> numbers;
    for (int a = 1; a < argc; ++a) {
        if (argv[a] != flag) continue;
        while (a + 1 < argc && argv[a + 1][0] != '-') numbers.push_back(std::atoi(argv[++a]));
    }
    return numbers.empty() ? fallback : numbers;
}

std::string file_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Whether run k of the ensemble wrote what the process with its seed wrote alone.
bool same_structures(const std::string& dir, int runs) {
    if (runs == 1) return file_text(dir + "/out.txt") == file_text(dir + "/alone.1.txt");
    for (int run = 1; run <= runs; ++run) {
        const std::string k = std::to_string(run);
        if (file_text(dir + "/out." + k + ".txt") != file_text(dir + "/alone." + k + ".txt")) return false;
    }
    return true;
}

// One run alone is the measure of every ratio; the machine's noise on a single run is large,
// so it is the median of a few.
constexpr int baseline_repeats = 3;

struct Baseline {
    double seconds;
    double cpu_seconds;
};

Baseline one_run_alone(const std::string& matrix, const std::string& dir) {
    std::vector<double> seconds, cpu_seconds;
    for (int repeat = 0; repeat < baseline_repeats; ++repeat) {
        const Measurement m =
            run_programs({{CHROMLAT_BINARY, "-i", matrix, "-o", dir + "/one.txt", "-seed", "7"}});
        seconds.push_back(m.seconds);
        cpu_seconds.push_back(m.cpu_seconds);
    }
    std::sort(seconds.begin(), seconds.end());
    std::sort(cpu_seconds.begin(), cpu_seconds.end());
    return {seconds[baseline_repeats / 2], cpu_seconds[baseline_repeats / 2]};
}

double load_average() {
    double load[1] = {0.0};
    return getloadavg(load, 1) == 1 ? load[0] : -1.0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<int> bead_counts = numbers_after(argc, argv, "--beads", {400, 1000});
    const std::vector<int> run_counts = numbers_after(argc, argv, "--runs", {1, 4, 8, 12});
    char dir_template[] = "/tmp/ensemble_bench_XXXXXX";
    const std::string dir = mkdtemp(dir_template);
    std::printf("%6s %4s %9s %8s %11s %9s %6s %6s | %10s %8s %9s | %6s %5s\n", "beads", "K=P", "wall_s",
                "x_one", "throughput", "peak_MB", "cpu_x", "cores", "procs_s", "x_one", "sum_MB", "load",
                "same");
    for (int beads : bead_counts) {
        const std::string matrix = dir + "/matrix_" + std::to_string(beads) + ".txt";
        write_matrix_file(matrix, lattice_walk::make(beads, 2026).distances());
        const Baseline one = one_run_alone(matrix, dir);
        const double one_run = one.seconds;
        const double one_run_cpu = one.cpu_seconds;
        std::printf("%6d  one run alone, median of %d: %.3f s wall, %.3f s processor\n", beads,
                    baseline_repeats, one_run, one_run_cpu);
        for (int runs : run_counts) {
            const double load = load_average();
            const std::string k = std::to_string(runs);
            const Measurement threads = run_programs({{CHROMLAT_BINARY, "-i", matrix, "-o", dir + "/out.txt",
                                                       "-seed", "7", "-runs", k, "-threads", k}});
            std::vector<std::vector<std::string>> alone;
            for (int run = 1; run <= runs; ++run)
                alone.push_back({CHROMLAT_BINARY, "-i", matrix, "-o",
                                 dir + "/alone." + std::to_string(run) + ".txt", "-seed",
                                 std::to_string(6 + run)});
            const Measurement processes = run_programs(alone);
            if (threads.status != 0 || processes.status != 0) {
                std::printf("chromlat failed at %d beads, K = %d\n", beads, runs);
                return 1;
            }
            std::printf("%6d %4d %9.3f %8.3f %11.2f %9.1f %6.2f %6.2f | %10.3f %8.3f %9.1f | %6.2f %5s\n",
                        beads, runs, threads.seconds, threads.seconds / one_run,
                        runs * one_run / threads.seconds, threads.peak_mb,
                        threads.cpu_seconds / runs / one_run_cpu, threads.cpu_seconds / threads.seconds,
                        processes.seconds, processes.seconds / one_run, processes.peak_mb, load,
                        same_structures(dir, runs) ? "yes" : "NO");
            std::fflush(stdout);
        }
    }
    std::string cleanup = "rm -rf '" + dir + "'";
    return std::system(cleanup.c_str()) == 0 ? 0 : 1;
}
