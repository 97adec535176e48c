#include "common/base/primitives.h"

#include <benchmark/benchmark.h>

#include <random>

static int CompareInts(void*, const void* a, const void* b) {
    int x = *static_cast<const int*>(a), y = *static_cast<const int*>(b);
    return x < y ? -1 : x > y ? 1 : 0;
}

static void BM_MergeSortPointers(benchmark::State& state) {
    std::vector<int> values(state.range(0));
    std::mt19937 rng(1);
    for (int& v : values)
        v = int(rng());
    for (auto _ : state) {
        QivSort s;
        for (int& v : values)
            s.entries.push_back(&v);
        MergeSortPointers(s, CompareInts, nullptr);
        benchmark::DoNotOptimize(s.entries.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_MergeSortPointers)->Arg(1000)->Arg(100000);
