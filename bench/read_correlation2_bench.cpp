// Throughput of the matrix reader on a 3000 x 3000 matrix (about 60 MB of text).
//
//   read_correlation2_bench                         the benchmark; prints MB/s
//   read_correlation2_bench --make-matrix N PATH    writes an N x N matrix file
//   read_correlation2_bench --read PATH             reads PATH once (for /usr/bin/time -v)
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <random>
#include <string>

#include "chromlat/input/read_correlation2.h"

namespace {

// Values with three decimals below 100, as distance matrices usually look.
void make_matrix(int n, const std::string& path) {
    std::FILE* out = std::fopen(path.c_str(), "w");
    if (out == nullptr) {
        std::cerr << "cannot write " << path << "\n";
        std::exit(1);
    }
    std::mt19937 generator(12345);
    // Drawing whole thousandths, 0 to 99999, gives 0.000 to 99.999 without formatting a
    // floating-point number.
    std::uniform_int_distribution<int> thousandths(0, 99999);
    std::string line;
    char field[32];
    for (int i = 0; i < n; ++i) {
        line.clear();
        for (int j = 0; j < n; ++j) {
            int v = thousandths(generator);
            // The padding to three digits keeps the value right: 5042 splits into 5 and 42 and is
            // written as 5.042, not 5.42. A newline replaces the space after the last column.
            int length =
                std::snprintf(field, sizeof field, "%d.%03d%c", v / 1000, v % 1000, j + 1 < n ? ' ' : '\n');
            line.append(field, static_cast<std::size_t>(length));
        }
        std::fwrite(line.data(), 1, line.size(), out);
    }
    std::fclose(out);
}

std::string bench_file;
// Set by main before the benchmarks run, because a benchmark function receives only its state.
long long bench_bytes = 0;

void BM_read_correlation2_3000(benchmark::State& state) {
    for (auto _ : state) {
        DistanceMatrix matrix = read_correlation2(bench_file);
        benchmark::DoNotOptimize(matrix.data());
    }
    state.SetBytesProcessed(state.iterations() * bench_bytes);
    // This kind of counter is multiplied by the iteration count and divided by the time, so it
    // takes the megabytes of a single read, unlike the total passed above.
    state.counters["MB/s"] = benchmark::Counter(static_cast<double>(bench_bytes) / 1e6,
                                                benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_read_correlation2_3000)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Finds the size by seeking to the end; a file that can't be opened counts as 0 bytes.
long long file_bytes(const std::string& path) {
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (in == nullptr) return 0;
    std::fseek(in, 0, SEEK_END);
    long long size = std::ftell(in);
    std::fclose(in);
    return size;
}

}  // namespace

int main(int argc, char** argv) {
    // Both file modes return before Google Benchmark is initialized, so it never sees their
    // arguments.
    if (argc == 4 && std::strcmp(argv[1], "--make-matrix") == 0) {
        make_matrix(std::atoi(argv[2]), argv[3]);
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "--read") == 0) {
        DistanceMatrix matrix = read_correlation2(argv[2]);
        std::cout << matrix.size() << " rows\n";
        return 0;
    }
    const char* tmp = std::getenv("TMPDIR");
    // An empty TMPDIR is treated like an unset one. The process id keeps benchmarks running at the
    // same time from overwriting each other's matrix.
    bench_file = std::string(tmp && *tmp ? tmp : "/tmp") + "/chromlat_bench_3000_" +
                 std::to_string(::getpid()) + ".txt";
    // The file has to be written before it is measured, and both must be done before the
    // benchmarks start.
    make_matrix(3000, bench_file);
    bench_bytes = file_bytes(bench_file);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Removed only now, since every iteration reads the file afresh.
    std::remove(bench_file.c_str());
    return 0;
}
