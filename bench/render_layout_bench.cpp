// Paragraph layout of the reading engine: a word without a space of growing length (the time
// per unit must stay flat: cutting is linear), and prose paragraphs measured with a real font.

#include <benchmark/benchmark.h>

#include <random>

#include "tests/book/render_fixture.h"

using namespace render_fixture;
using text_fixture::TextBuilder;

namespace {

// One stored paragraph of n units without a space, cut into lines of 10 on known widths.
void BM_LayoutUnbrokenWord(benchmark::State& state) {
    const int n = int(state.range(0));
    EngineBook book([&](TextBuilder& b) { b.Text(std::u16string(size_t(n), u'x')).Break(); });
    QivRenderParag& e = book.engine;
    e.Prepare();
    for (auto _ : state) {
        e.DeleteParagraphs();
        benchmark::DoNotOptimize(new QivRenderParagObject(&e, 0));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * n);
}
BENCHMARK(BM_LayoutUnbrokenWord)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// 200 paragraphs of 20 to 100 words in Liberation Serif 20 px, laid out one by one, justified
// and reformatted by paragraphs; items are paragraphs.
void BM_LayoutProseParagraphs(benchmark::State& state) {
    constexpr int kParagraphs = 200;
    std::mt19937 rng(5);
    EngineBook book([&](TextBuilder& b) {
        for (int p = 0; p < kParagraphs; p++) {
            const int words = 20 + int(rng() % 80);
            for (int k = 0; k < words; k++) {
                b.Text(std::u16string(size_t(2 + rng() % 9), char16_t(u'\u0430' + rng() % 32)));
                b.Spaces(1);
            }
            b.Break();
        }
    });
    book.Canvas().ClearFixedMetrics();
    book.Canvas().SetFont(platform::Font{"Liberation Serif", -20 * int(state.range(0)), 0, platform::kBlack});
    QivRenderParag& e = book.engine;
    e.viewWidth = 600;
    e.factor = int(state.range(0));
    e.indent = 4;
    e.Prepare();
    for (auto _ : state) {
        for (int p = 0; p < kParagraphs; p++) {
            e.DeleteParagraphs();
            benchmark::DoNotOptimize(new QivRenderParagObject(&e, p));
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kParagraphs);
}
BENCHMARK(BM_LayoutProseParagraphs)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

}  // namespace
