// Contact smoothing at n = 500 with 2% of the pairs in contact: the plain sum over every
// contact (kept here as the reference) against the library's version, which must give the
// same bits.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include "chromlat/targets/calculate_t1.h"
#include "support/plain_smoothing.h"

namespace {

constexpr int size = 500;

const DistanceMatrix& contacts() {
    static const DistanceMatrix matrix = [] {
        DistanceMatrix m(size, std::vector<double>(size, 0.0));
        std::mt19937 generator(7);
        std::bernoulli_distribution contact(0.02);
        for (int i = 0; i < size; ++i) {
            for (int j = i + 1; j < size; ++j) {
                if (contact(generator)) m[i][j] = m[j][i] = 1.0;
            }
        }
        return m;
    }();
    return matrix;
}

bool same_bits(const DistanceMatrix& a, const DistanceMatrix& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::memcmp(a[i].data(), b[i].data(), a[i].size() * sizeof(double)) != 0) return false;
    }
    return true;
}

// state.range(0) is the width. The plain sum runs once: it takes seconds. Its result is
// then compared with the library's, outside the timing.
void BM_calculate_t1_plain(benchmark::State& state) {
    double width = static_cast<double>(state.range(0));
    DistanceMatrix plain;
    for (auto _ : state) plain = plain_calculate_t1(size, contacts(), width);
    if (!same_bits(plain, calculate_t1(size, contacts(), width))) {
        state.SkipWithError("the library's result differs from the plain sum");
    } else {
        state.SetLabel("same bits as calculate_t1");
    }
}

void BM_calculate_t1(benchmark::State& state) {
    double width = static_cast<double>(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(calculate_t1(size, contacts(), width));
}

BENCHMARK(BM_calculate_t1_plain)->Arg(1)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_calculate_t1)->Arg(1)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
