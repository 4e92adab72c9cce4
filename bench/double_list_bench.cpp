// Positional access must not depend on the position: get_x_value at the head and at the
// last bead of a 100000-bead chain.
#include <benchmark/benchmark.h>

#include "chromlat/model/double_list.h"

namespace {

const Double_list& long_chain() {
    static const Double_list chain = [] {
        Double_list list;
        list.reserve(100000);
        for (int k = 0; k < 100000; ++k) list.append_node(k, 2 * k, 3 * k);
        return list;
    }();
    return chain;
}

void BM_get_x_value(benchmark::State& state) {
    const Double_list& chain = long_chain();
    double position = static_cast<double>(state.range(0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(position);
        benchmark::DoNotOptimize(chain.get_x_value(position));
    }
}
BENCHMARK(BM_get_x_value)->Arg(1)->Arg(100000);

}  // namespace

BENCHMARK_MAIN();
