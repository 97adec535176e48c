// Paragraph layout of the reading engine: a word without a space of growing length (the time
// per unit must stay flat: cutting is linear), and prose paragraphs measured with a real font,
// also beside Qt's QTextLayout laying out the same paragraphs at the same width.

#include <benchmark/benchmark.h>

#include <QFont>
#include <QTextLayout>

#include <time.h>

#include <random>

#include "beside_peer.h"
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

constexpr int kParagraphs = 200;

// 200 paragraphs of 20 to 100 Cyrillic words of 2 to 10 letters, each ending in a space.
std::vector<std::u16string> ProseParagraphs() {
    std::mt19937 rng(5);
    std::vector<std::u16string> paragraphs(kParagraphs);
    for (std::u16string& p : paragraphs)
        for (int k = 20 + int(rng() % 80); k > 0; k--) {
            p += std::u16string(size_t(2 + rng() % 9), char16_t(u'\u0430' + rng() % 32));
            p += u' ';
        }
    return paragraphs;
}

// An engine over those paragraphs in Liberation Serif 20 px, 600 pixels wide, ready to lay out.
struct ProseBook : EngineBook {
    explicit ProseBook(int factor)
        : EngineBook([](TextBuilder& b) {
              for (const std::u16string& p : ProseParagraphs()) {
                  Prose(b, p);
                  b.Break();
              }
          }) {
        Canvas().ClearFixedMetrics();
        Canvas().SetFont(platform::Font{"Liberation Serif", -20 * factor, 0, platform::kBlack});
        engine.viewWidth = 600;
        engine.factor = factor;
        engine.indent = 4;
        engine.Prepare();
    }
};

// The paragraphs laid out one by one, justified and reformatted by paragraphs; items are
// paragraphs.
void BM_LayoutProseParagraphs(benchmark::State& state) {
    ProseBook book(int(state.range(0)));
    QivRenderParag& e = book.engine;
    for (auto _ : state) {
        for (int p = 0; p < kParagraphs; p++) {
            e.DeleteParagraphs();
            benchmark::DoNotOptimize(new QivRenderParagObject(&e, p));
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kParagraphs);
}
BENCHMARK(BM_LayoutProseParagraphs)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

// The same paragraphs at factor 1, and Qt's QTextLayout breaking them into justified lines of
// the engine's text width: both per 200 paragraphs, and the ratio of Qt's time to the engine's.
void BM_LayoutBesideQtTextLayout(benchmark::State& state) {
    ProseBook book(1);
    QivRenderParag& e = book.engine;
    std::vector<QString> paragraphs;
    for (const std::u16string& p : ProseParagraphs())
        paragraphs.push_back(QString(reinterpret_cast<const QChar*>(p.data()), qsizetype(p.size())));
    QFont font("Liberation Serif");
    font.setPixelSize(20);
    font.setKerning(false);
    QTextOption option(Qt::AlignJustify);
    option.setWrapMode(QTextOption::WordWrap);
    double engine = 0, qt = 0;  // seconds of this thread's processor time
    for (auto _ : state) {
        const double t0 = ThreadSeconds();
        for (int p = 0; p < kParagraphs; p++) {
            e.DeleteParagraphs();
            benchmark::DoNotOptimize(new QivRenderParagObject(&e, p));
        }
        const double t1 = ThreadSeconds();
        for (const QString& text : paragraphs) {
            QTextLayout layout(text, font);
            layout.setTextOption(option);
            layout.beginLayout();
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine())
                line.setLineWidth(e.textWidth);
            layout.endLayout();
            benchmark::DoNotOptimize(layout.lineCount());
        }
        engine += t1 - t0;
        qt += ThreadSeconds() - t1;
    }
    SetBesidePeerCounters(state, "QTextLayout", engine, qt);
}
BENCHMARK(BM_LayoutBesideQtTextLayout)->Unit(benchmark::kMillisecond);

}  // namespace
