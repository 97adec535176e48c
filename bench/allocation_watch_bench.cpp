// What the program's operator new and delete cost: a pair of a small block (32 bytes, the size
// of most of the markup engine's items and strings) and of a 4 KiB block, on a thread that no
// watch watches, on a watched thread (counted, no look due), and beside malloc and free
// themselves. The watched rows are what every allocation of a book's reading pays.
//
//   build/release/bench/bench_allocation_watch_bench

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstdint>
#include <memory>

#include "platform/allocation_watch.h"

namespace {

constexpr int64_t kAmple = int64_t(1) << 40;  // no look falls due

void BM_MallocFree(benchmark::State& state) {
    const size_t bytes = size_t(state.range(0));
    for (auto _ : state) {
        void* block = std::malloc(bytes);
        benchmark::DoNotOptimize(block);
        std::free(block);
    }
}

void NewDelete(benchmark::State& state) {
    const size_t bytes = size_t(state.range(0));
    for (auto _ : state) {
        char* block = new char[bytes];
        benchmark::DoNotOptimize(block);
        delete[] block;
    }
}

void BM_NewDeleteUnwatched(benchmark::State& state) {
    NewDelete(state);
}

void BM_NewDeleteWatched(benchmark::State& state) {
    platform::AllocationWatch watch([](void*, int64_t) {}, [](void*) {}, nullptr);
    watch.Start(kAmple, kAmple);
    NewDelete(state);
    watch.Stop();
}

// A sized delete, as the standard containers free their blocks.
void BM_VectorWatched(benchmark::State& state) {
    platform::AllocationWatch watch([](void*, int64_t) {}, [](void*) {}, nullptr);
    watch.Start(kAmple, kAmple);
    std::allocator<char> allocator;
    const size_t bytes = size_t(state.range(0));
    for (auto _ : state) {
        char* block = allocator.allocate(bytes);
        benchmark::DoNotOptimize(block);
        allocator.deallocate(block, bytes);
    }
    watch.Stop();
}

}  // namespace

BENCHMARK(BM_MallocFree)->Arg(32)->Arg(4096);
BENCHMARK(BM_NewDeleteUnwatched)->Arg(32)->Arg(4096);
BENCHMARK(BM_NewDeleteWatched)->Arg(32)->Arg(4096);
BENCHMARK(BM_VectorWatched)->Arg(32)->Arg(4096);
