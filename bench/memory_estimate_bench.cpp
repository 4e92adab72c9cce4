// The peak resident memory of representative runs beside the memory check's estimate of it:
// distance matrices of 2,000 and 3,000 beads (one and two stages, an ensemble with scoring) and
// balanced coolers of 6,000 bins (two stages, dense fine targets) and 9,000 bins (banded, with
// every optional output, and an ensemble). The estimate counts the run's data, so the program's
// own footprint (a run on the smallest example) is added to it; the ratio is the estimate over
// what the run held beyond that footprint, and the estimate should stay at or above 1.
// Usage: memory_estimate_bench [DIR]   (the inputs are written into DIR, by default under /tmp)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iomanip>
#include <iostream>
#include <string>
#include <vector>

#include "chromlat/driver/contact_scale.h"
#include "chromlat/driver/options.h"
#include "chromlat/driver/run_memory.h"
#include "chromlat/driver/run_plan.h"

namespace {

struct Case {
    const char* name;
    std::vector<std::string> args;  // DIR/ names the inputs' folder
    double beads;                   // of the final chain
    bool banded;
};

std::string in_dir(std::string text, const std::string& dir) {
    if (text.rfind("DIR/", 0) == 0) text = dir + text.substr(3);
    return text;
}

// Peak resident bytes of the program run with args, its output thrown away.
double peak_resident_bytes(const std::vector<std::string>& args) {
    std::cout.flush();  // else the child's reopening of stdout writes this process's buffer again
    const pid_t child = ::fork();
    if (child == 0) {
        std::freopen("/dev/null", "w", stdout);
        std::vector<char*> argv{const_cast<char*>(CHROMLAT_BINARY)};
        for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        ::execv(CHROMLAT_BINARY, argv.data());
        std::_Exit(127);
    }
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::cerr << "a run failed: " << args[1] << "\n";
    return static_cast<double>(usage.ru_maxrss) * 1024.0;
}

double estimate_bytes(const Case& c, const std::vector<std::string>& args) {
    std::vector<const char*> argv{"chromlat"};
    for (const std::string& arg : args) argv.push_back(arg.c_str());
    Options options = scan_options(static_cast<int>(argv.size()), argv.data());
    settle_contact_scale(options);
    const Run_plan plan = plan_run(options);
    return run_peak_bytes(run_shape_of(plan, c.banded ? plan.band_width : 0), c.beads);
}

void write_inputs(const std::string& dir) {
    const std::string matrices =
        "import numpy as np\n"
        "for n, seed in ((2000, 1), (3000, 2), (300, 3)):\n"
        "    x = np.cumsum(np.random.default_rng(seed).normal(size=(n, 3)), axis=0)\n"
        "    d = np.sqrt(((x[:, None, :] - x[None, :, :]) ** 2).sum(-1))\n"
        "    np.savetxt('" +
        dir + "/m%d.txt' % n, d, fmt='%.3f')\n";
    const std::string script = dir + "/matrices.py";
    std::FILE* file = std::fopen(script.c_str(), "w");
    std::fputs(matrices.c_str(), file);
    std::fclose(file);
    const std::string make_cooler =
        "/usr/bin/python3 " + std::string(CHROMLAT_SOURCE_DIR) + "/bench/make_large_cooler.py ";
    for (const std::string& command :
         {"/usr/bin/python3 " + script, make_cooler + dir + "/c6000.cool 6000 2000000 10000 >/dev/null",
          make_cooler + dir + "/c9000.cool 9000 2000000 10000 >/dev/null"})
        if (std::system(command.c_str()) != 0) std::cerr << "failed: " << command << "\n";
}

}  // namespace

int main(int argc, char** argv) {
    std::string dir = argc > 1 ? argv[1] : "";
    if (dir.empty()) {
        char folder[] = "/tmp/memory_estimate_XXXXXX";
        dir = ::mkdtemp(folder);
    }
    write_inputs(dir);
    const std::string out = dir + "/out";
    const std::vector<Case> cases{
        {"-i 2000, -o", {"-i", "DIR/m2000.txt", "-seed", "1"}, 2000, false},
        {"-i 2000, 4 runs on 4 threads, -report",
         {"-i", "DIR/m2000.txt", "-seed", "1", "-runs", "4", "-threads", "4", "-report", "DIR/r.json"},
         2000,
         false},
        {"-i 3000, -o", {"-i", "DIR/m3000.txt", "-seed", "1"}, 3000, false},
        {"-i2 300, -i 3000, -report -png",
         {"-res", "0.05", "-i2", "DIR/m300.txt", "-i", "DIR/m3000.txt", "-seed", "1", "-report", "DIR/r.json",
          "-png", "DIR/r.png"},
         3000,
         false},
        {"cooler 6000, two stages, -refine 0",
         {"-contacts", "DIR/c6000.cool", "-refine", "0", "-seed", "1"},
         6000,
         false},
        {"cooler 9000, banded, every output",
         {"-contacts", "DIR/c9000.cool", "-seed", "1", "-report", "DIR/r.json", "-png", "DIR/r.png", "-cif",
          "DIR/r.cif", "-table", "DIR/r.tsv"},
         9000,
         true},
        {"cooler 9000, banded, 4 runs on 4 threads",
         {"-contacts", "DIR/c9000.cool", "-seed", "1", "-runs", "4", "-threads", "4"},
         9000,
         true},
    };
    const double base =
        peak_resident_bytes({"-i", std::string(CHROMLAT_SOURCE_DIR) + "/examples/example_matrix.txt", "-o",
                             out + ".base.txt", "-seed", "1"});
    std::cout << "program footprint " << std::fixed << std::setprecision(0) << base / 1e6 << " MB\n";
    std::cout << std::left << std::setw(44) << "run" << std::right << std::setw(10) << "peak MB"
              << std::setw(14) << "estimate MB" << std::setw(8) << "ratio"
              << "\n";
    for (const Case& c : cases) {
        std::vector<std::string> args;
        for (const std::string& arg : c.args) args.push_back(in_dir(arg, dir));
        args.insert(args.end(), {"-o", out + ".txt"});
        const double peak = peak_resident_bytes(args);
        const double estimate = estimate_bytes(c, args);
        std::cout << std::left << std::setw(44) << c.name << std::right << std::setw(10)
                  << std::setprecision(0) << peak / 1e6 << std::setw(14) << (estimate + base) / 1e6
                  << std::setw(8) << std::setprecision(2) << estimate / (peak - base) << "\n";
    }
    return 0;
}
