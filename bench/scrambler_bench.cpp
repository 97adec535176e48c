#include "common/files/format_constants.h"
#include "common/files/scrambler.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

std::vector<uint8_t> RandomBytes(size_t n) {
    std::mt19937 rng(1);
    std::vector<uint8_t> b(n);
    for (auto& v : b)
        v = uint8_t(rng());
    return b;
}

QivCrypt& Crypt() {
    static QivCrypt c = [] {
        QivCrypt made;
        BuildScrambleTable(made, kOptionFileSeed);
        return made;
    }();
    return c;
}

// One pass over blocks of the given length; below 128 bytes the prepared pair lists run.
void BM_Scramble(benchmark::State& state) {
    auto data = RandomBytes(size_t(state.range(0)));
    for (auto _ : state) {
        ScrambleBlock(Crypt(), data.data(), int(data.size()));
        benchmark::DoNotOptimize(data.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Scramble)->Arg(8)->Arg(16)->Arg(100)->Arg(256)->Arg(4096)->Arg(65536)->Arg(1 << 20);

void BM_Unscramble(benchmark::State& state) {
    auto data = RandomBytes(size_t(state.range(0)));
    for (auto _ : state) {
        UnscrambleBlock(Crypt(), data.data(), int(data.size()));
        benchmark::DoNotOptimize(data.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Unscramble)->Arg(8)->Arg(16)->Arg(256)->Arg(4096)->Arg(65536);

// Digest of 1 MiB: digest size, block count, whole-state mode.
void BM_Digest(benchmark::State& state) {
    auto data = RandomBytes(1 << 20);
    int a = int(state.range(0)), b = int(state.range(1));
    bool whole = state.range(2) != 0;
    for (auto _ : state) {
        KeyedDigestInit(Crypt(), a, b);
        (whole ? KeyedDigestUpdateWholeState : KeyedDigestUpdate)(Crypt(), data.data(), int(data.size()));
        benchmark::DoNotOptimize(KeyedDigestFinal(Crypt()));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}
BENCHMARK(BM_Digest)->Args({16, 1, 0})->Args({8, 1, 0})->Args({32, 1, 1})->Args({16, 3, 0});

// The cost that the per-seed cache saves on every container or option file opened.
void BM_BuildTableFromSeed(benchmark::State& state) {
    uint64_t mantissa = 0x9000000000000000ULL;
    for (auto _ : state) {
        QivCrypt c;
        c.table = SharedScrambleTable(QivExtended{mantissa++, 0x3FFE});
        benchmark::DoNotOptimize(c.table.get());
    }
}
BENCHMARK(BM_BuildTableFromSeed)->Unit(benchmark::kMillisecond)->Iterations(20);

// A key used for the first time: the table is built (and joins the cache of keyed tables).
void BM_BuildTableFromKey(benchmark::State& state) {
    uint64_t key = 0;
    for (auto _ : state) {
        QivCrypt c;
        ++key;
        BuildScrambleTableFromKey(c, &key, int(sizeof key));
        benchmark::DoNotOptimize(c.table.get());
    }
}
BENCHMARK(BM_BuildTableFromKey)->Unit(benchmark::kMillisecond);

// What opening a book file pays for its two tables once they are built: the key table of 262140
// bytes and a 16-byte key found in the cache.
void BM_CachedTables(benchmark::State& state) {
    const std::vector<uint8_t> words = RandomBytes(262144);
    for (auto _ : state) {
        QivCrypt book, text;
        BuildScrambleTableFromWords(book, words.data());
        BuildScrambleTableFromKey(text, kBookTextKey, int(sizeof kBookTextKey));
        benchmark::DoNotOptimize(text.table.get());
    }
}
BENCHMARK(BM_CachedTables)->Unit(benchmark::kMicrosecond);

}  // namespace
