// Ensembles on threads: the chromlat program run as a user runs it, with -runs K -threads K
// on exact-distance matrices of known chains, against one run alone. Per bead count and K:
// wall time, its ratio to one run, throughput (K x one run's time / this time, ideally K),
// peak resident memory of the process, and the load average of the machine just before.
// Usage: ensemble_bench [--beads N ...] [--runs K ...]   (default 400 1000 and 1 4 8 12)
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/lattice_walk.h"

namespace {

struct Measurement {
    double seconds;
    double peak_mb;
    int status;
};

// Runs the program with its console sent to /dev/null; the resources are the child's alone.
Measurement run_program(const std::vector<std::string>& args) {
    const auto start = std::chrono::steady_clock::now();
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
    int status = 0;
    struct rusage usage {};
    wait4(child, &status, 0, &usage);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return {seconds, static_cast<double>(usage.ru_maxrss) / 1024.0,
            WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

std::vector<int> numbers_after(int argc, char** argv, const std::string& flag, std::vector<int> fallback) {
    std::vector<int> numbers;
    for (int a = 1; a < argc; ++a) {
        if (argv[a] != flag) continue;
        while (a + 1 < argc && argv[a + 1][0] != '-') numbers.push_back(std::atoi(argv[++a]));
    }
    return numbers.empty() ? fallback : numbers;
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
    std::printf("%6s %4s %9s %8s %11s %9s %6s\n", "beads", "K=P", "wall_s", "x_one", "throughput", "peak_MB",
                "load");
    for (int beads : bead_counts) {
        const std::string matrix = dir + "/matrix_" + std::to_string(beads) + ".txt";
        write_matrix_file(matrix, lattice_walk::make(beads, 2026).distances());
        double one_run = 0.0;
        for (int runs : run_counts) {
            const double load = load_average();
            const std::string k = std::to_string(runs);
            const Measurement m = run_program({CHROMLAT_BINARY, "-i", matrix, "-o", dir + "/out.txt", "-seed",
                                               "7", "-runs", k, "-threads", k});
            if (m.status != 0) {
                std::printf("chromlat failed with status %d at %d beads, K = %d\n", m.status, beads, runs);
                return 1;
            }
            if (runs == 1) one_run = m.seconds;
            const double ratio = one_run > 0.0 ? m.seconds / one_run : 0.0;
            const double throughput = one_run > 0.0 ? runs * one_run / m.seconds : 0.0;
            std::printf("%6d %4d %9.3f %8.3f %11.2f %9.1f %6.2f\n", beads, runs, m.seconds, ratio, throughput,
                        m.peak_mb, load);
            std::fflush(stdout);
        }
    }
    std::string cleanup = "rm -rf '" + dir + "'";
    return std::system(cleanup.c_str()) == 0 ? 0 : 1;
}
