// Inputs on which a run once went on for hours or until memory ran out, timed against a normal
// run of the same size: each runs the program with a fixed seed (killed after 120 s) and prints
// its exit status, wall time and the ratio to the normal run.
// Usage: endless_inputs_bench [beads] (default 100)
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "support/lattice_walk.h"

namespace {

// One row of the table. targets gets its own copy of the exact matrix, so a case may edit or
// replace it without touching the next; extra is appended after the arguments common to every
// case.
struct Input_case {
    const char* name;
    std::function<DistanceMatrix(DistanceMatrix)> targets;  // from the exact distances of a walk
    std::vector<std::string> extra;                         // further arguments
};

// Clears the row and the column of beads 0, every, 2 * every and so on, which keeps a symmetric
// matrix symmetric. With 100 beads, every = 7 clears beads 0 to 98, 15 of them, and every = 20
// clears 5. every must be above 0, or the loop would not advance.
DistanceMatrix with_empty_rows(DistanceMatrix targets, std::size_t every) {
    for (std::size_t bead = 0; bead < targets.size(); bead += every)
        for (std::size_t k = 0; k < targets.size(); ++k) targets[bead][k] = targets[k][bead] = 0.0;
    return targets;
}

// Each entry gets its own factor, so [i][j] and [j][i] come out different while a zero diagonal
// stays zero. The fixed seed gives the same matrix on each call.
DistanceMatrix perturbed(DistanceMatrix targets, double spread, std::uint32_t seed) {
    std::mt19937 generator(seed);
    std::uniform_real_distribution<double> error(-spread, spread);
    for (auto& row : targets)
        for (double& target : row) target *= 1.0 + error(generator);
    return targets;
}

// The normal run has to stay first: main divides the time of every case by that of the first one.
const std::vector<Input_case> cases = {
    {"normal run", [](DistanceMatrix m) { return m; }, {}},
    {"15 % of the beads without target",
     [](DistanceMatrix m) { return with_empty_rows(std::move(m), 7); },
     {}},
    {"5 % of the beads without target",
     [](DistanceMatrix m) { return with_empty_rows(std::move(m), 20); },
     {}},
    {"one restrained pair",
     [](DistanceMatrix m) {
         for (auto& row : m)
             for (double& target : row) target = 0.0;
         // Set on both sides of the diagonal to stay symmetric; the indices need at least 8 beads.
         m[3][7] = m[7][3] = 5.0;
         return m;
     },
     {}},
    {"all targets zero",
     [](DistanceMatrix m) {
         for (auto& row : m)
             for (double& target : row) target = 0.0;
         return m;
     },
     {}},
    {"random, asymmetric",
     [](DistanceMatrix m) {
         std::mt19937 generator(3);
         std::uniform_real_distribution<double> target(1.0, 30.0);
         for (auto& row : m)
             for (double& value : row) value = target(generator);
         return m;
     },
     {}},
    {"each target +-25 %", [](DistanceMatrix m) { return perturbed(std::move(m), 0.25, 5); }, {}},
    {"-t inf", [](DistanceMatrix m) { return m; }, {"-t", "inf"}},
    {"-t -1", [](DistanceMatrix m) { return m; }, {"-t", "-1"}},
    {"-o /dev/full", [](DistanceMatrix m) { return m; }, {"-o", "/dev/full"}},
    {"-t 0, every target 1e20",
     [](DistanceMatrix m) {
         for (auto& row : m)
             for (double& target : row) target = 1e20;
         return m;
     },
     {"-t", "0"}},
    // The check of the output paths alone: the input named last is absent, so the run ends
    // with its open error once every path is checked.
    {"-runs 2000, path check only",
     [](DistanceMatrix m) { return m; },
     {"-runs", "2000", "-i", "endless_inputs_bench_absent.txt"}},
    {"-runs 2147483647", [](DistanceMatrix m) { return m; }, {"-runs", "2147483647"}},
};

struct Timed_run {
    int status;
    double seconds;
};

// Runs the program under timeout and waits for it. A run stopped at the limit gives timeout's own
// status 124, a failed exec gives 127, and -1 means the child did not exit normally.
Timed_run run_program(const std::vector<std::string>& args) {
    std::vector<std::string> texts{"timeout", "120", CHROMLAT_BINARY};
    texts.insert(texts.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers refer into texts, which must not change from here until the exec.
    for (std::string& text : texts) argv.push_back(text.data());
    argv.push_back(nullptr);
    // Rows still buffered at the fork would be copied into the child and printed a second time
    // when it reopens stdout.
    std::fflush(stdout);
    auto start = std::chrono::steady_clock::now();
    pid_t pid = ::fork();
    if (pid == 0) {
        std::freopen("/dev/null", "w", stdout);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, seconds};
}

}  // namespace

int main(int argc, char** argv) {
    const int beads = argc > 1 ? std::atoi(argv[1]) : 100;
    char folder[] = "/tmp/chromlat_endless_XXXXXX";
    if (::mkdtemp(folder) == nullptr) return 1;
    const std::string dir = folder;
    const DistanceMatrix exact = lattice_walk::make(beads, 7).distances();
    std::printf("%-32s %6s %9s %9s\n", "input", "status", "seconds", "x normal");
    double normal = 0.0;
    for (const Input_case& c : cases) {
        const std::string path = dir + "/m.txt";
        write_matrix_file(path, c.targets(exact));
        std::vector<std::string> args{"-i", path, "-o", dir + "/out.txt", "-seed", "1"};
        // Later arguments repeat a flag already given, as -o does in the /dev/full case, so the
        // order matters.
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const Timed_run run = run_program(args);
        // Zero marks the baseline as not yet taken; the first row therefore shows a ratio of 1.00.
        if (normal == 0.0) normal = run.seconds;
        std::printf("%-32s %6d %9.3f %9.2f\n", c.name, run.status, run.seconds, run.seconds / normal);
    }
    // rmdir removes only an empty directory, so the files go first.
    std::remove((dir + "/m.txt").c_str());
    std::remove((dir + "/out.txt").c_str());
    ::rmdir(folder);
    return 0;
}
