/*
 * Times four operations on wide strings: sorting and searching without regard to case,
 * upper-casing, and conversion from single-byte text. Titles supplies repeatable text for the
 * first three from a fixed seed, and the last builds its own bytes. Inputs are prepared before the
 * timed loops, and results go to DoNotOptimize so that the work is not dropped.
 */
#include "common/text/wide_string.h"
#include "common/text/wide_text.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

// Titles in mixed Cyrillic and Latin, as the catalogue sorts them.
static std::vector<std::u16string> Titles(int n) {
    std::mt19937 rng(7);
    std::vector<std::u16string> out(size_t(n), u"");
    for (auto& t : out) {
        const int len = 8 + int(rng() % 24);
        for (int i = 0; i < len; ++i) {
            // r below 10 gives a space, 10 to 59 a letter from U+0410 to U+044F, and 60 to 99 a
            // character from 'A' to 'z', including the six signs between 'Z' and 'a'.
            const unsigned r = rng() % 100;
            t += r < 10 ? u' ' : r < 60 ? char16_t(0x0410 + rng() % 64) : char16_t(u'A' + rng() % 58);
        }
    }
    return out;
}

static void BM_SortTitlesNoCase(benchmark::State& state) {
    const auto titles = Titles(int(state.range(0)));
    for (auto _ : state) {
        // Each iteration needs an unsorted copy, or later ones would sort sorted data; the copying
        // is part of the measured time.
        auto copy = titles;
        std::sort(copy.begin(), copy.end(), [](const std::u16string& a, const std::u16string& b) {
            return WideCompareNoCase(a.data(), int(a.size()), b.data(), int(b.size())) < 0;
        });
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SortTitlesNoCase)->Arg(10000);

static void BM_FindNoCase(benchmark::State& state) {
    std::u16string text;
    for (const auto& t : Titles(2000))
        text += t;
    const std::u16string pattern = u"\u0416\u0443\u043A\u043E\u0432";
    for (auto _ : state)
        benchmark::DoNotOptimize(WideFindNoCase(text.data(), int(text.size()), pattern.data(), int(pattern.size()), 1));
    // Two bytes per UTF-16 unit.
    state.SetBytesProcessed(state.iterations() * int64_t(text.size() * 2));
}
BENCHMARK(BM_FindNoCase);

static void BM_StrUpperCase(benchmark::State& state) {
    std::u16string text;
    for (const auto& t : Titles(200))
        text += t;
    const QivWideString s{std::u16string_view(text)};
    for (auto _ : state)
        benchmark::DoNotOptimize(StrUpperCase(s).Data());
    state.SetBytesProcessed(state.iterations() * int64_t(text.size() * 2));
}
BENCHMARK(BM_StrUpperCase);

static void BM_FromAnsiString(benchmark::State& state) {
    std::string bytes;
    // Runs through 0xC0 to 0xFF 64 times, so no byte is ASCII.
    for (int i = 0; i < 4096; ++i)
        bytes += char(0xC0 + i % 64);
    for (auto _ : state)
        benchmark::DoNotOptimize(QivWideString::FromAnsiString(bytes).Data());
    state.SetBytesProcessed(state.iterations() * int64_t(bytes.size()));
}
BENCHMARK(BM_FromAnsiString);
