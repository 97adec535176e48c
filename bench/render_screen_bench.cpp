// One 1920 x 1080 screen of real prose in Liberation Serif 20 px: laid out, and its glyphs
// rendered, at supersampling factors 1, 2 and 4 (lines/s and screens/s); the same paragraphs
// laid out and drawn by Qt's QTextLayout into a QImage, as a ratio; and a book of 10 MB of text
// (stored at level 9) opened to its first screen.

#include <benchmark/benchmark.h>

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QTextLayout>

#include <time.h>

#include <random>

#include "common/containers/container.h"
#include "common/files/file_system.h"
#include "common/files/format_constants.h"
#include "common/base/little_endian.h"
#include "platform/files.h"
#include "beside_peer.h"
#include "tests/book/render_fixture.h"
#include "tests/support/wide_text.h"

using namespace render_fixture;
using text_fixture::TextBuilder;

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kMargin = 40;
constexpr int kPixels = 20;

void WriteProse(TextBuilder& b) {
    for (const std::u16string& line : RealProse()) {
        Prose(b, line);
        b.Break();
    }
}

// Reading settings for one screen: nothing laid out beyond the view.
void ScreenSettings(EngineBook& book, int factor) {
    UseRealFont(book, "Liberation Serif", kPixels, factor);
    QivRenderParag& e = book.engine;
    e.viewWidth = kWidth;
    e.viewHeight = kHeight;
    e.marginSetting = kMargin;
    e.indent = 4;
    e.screensKept = 0;
}

int LaidOutLines(const QivRenderParag& e) { return int(AllLines(e).size()); }

void Render(QivRenderParag& e) {
    while (!e.RenderPending(0)) {
    }
}

void SetScreenCounters(benchmark::State& state, int lines) {
    state.counters["lines/s"] = benchmark::Counter(double(lines) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["screens/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["lines"] = lines;
}

void BM_ScreenLayout(benchmark::State& state) {
    EngineBook book(WriteProse);
    ScreenSettings(book, int(state.range(0)));
    QivRenderParag& e = book.engine;
    e.Prepare();
    for (auto _ : state) {
        e.DeleteParagraphs();
        e.GoToPosition(0, 0);
    }
    SetScreenCounters(state, LaidOutLines(e));
}
BENCHMARK(BM_ScreenLayout)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);

void BM_ScreenRender(benchmark::State& state) {
    EngineBook book(WriteProse);
    ScreenSettings(book, int(state.range(0)));
    QivRenderParag& e = book.engine;
    e.Prepare();
    for (auto _ : state) {
        state.PauseTiming();
        e.DeleteParagraphs();
        e.GoToPosition(0, 0);
        state.ResumeTiming();
        Render(e);
    }
    SetScreenCounters(state, LaidOutLines(e));
}
BENCHMARK(BM_ScreenRender)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);

// Qt lays out and draws the paragraphs that the engine's screen shows, justified at the same
// width, into a QImage; the engine lays out and renders its screen. Both per screen, and the
// ratio of Qt's time to the engine's. The engine's side ends with every word's coverage made;
// laying the words onto the page is the page painters' work (scroll_bench.cpp).
void BM_ScreenBesideQtTextLayout(benchmark::State& state) {
    EngineBook book(WriteProse);
    ScreenSettings(book, 1);
    QivRenderParag& e = book.engine;
    e.Prepare();
    const int paragraphs = e.lastParag->number + 1;
    const std::vector<std::u16string> prose = RealProse();
    QFont font("Liberation Serif");
    font.setPixelSize(kPixels);
    font.setKerning(false);
    QTextOption option(Qt::AlignJustify);
    option.setWrapMode(QTextOption::WordWrap);
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    double engine = 0, qt = 0;  // seconds of this thread's processor time
    for (auto _ : state) {
        e.DeleteParagraphs();
        const double t0 = ThreadSeconds();
        e.GoToPosition(0, 0);
        Render(e);
        const double t1 = ThreadSeconds();
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setPen(Qt::black);
        double y = 0;
        for (int p = 0; p < paragraphs && y < kHeight; p++) {
            const std::u16string& text = prose[size_t(p)];
            QTextLayout layout(QString(reinterpret_cast<const QChar*>(text.data()), qsizetype(text.size())), font);
            layout.setTextOption(option);
            layout.beginLayout();
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                line.setLineWidth(kWidth - 2 * kMargin);
                line.setPosition(QPointF(0, y));
                y += line.height();
            }
            layout.endLayout();
            layout.draw(&painter, QPointF(kMargin, 0));
        }
        painter.end();
        benchmark::DoNotOptimize(image.bits());
        engine += t1 - t0;
        qt += ThreadSeconds() - t1;
    }
    SetBesidePeerCounters(state, "QTextLayout", engine, qt);
}
BENCHMARK(BM_ScreenBesideQtTextLayout)->Unit(benchmark::kMillisecond);

// ---- a 10 MB book ---------------------------------------------------------------------------

// 10 MB of text atoms: the prose's words in a random order, paragraphs of 20 to 200 words.
class LargeBook {
public:
    LargeBook() {
        std::vector<std::u16string> words;
        for (const std::u16string& line : RealProse())
            for (size_t i = 0; i < line.size();) {
                const size_t j = std::min(line.find(u' ', i), line.size());
                if (j > i) words.push_back(line.substr(i, j - i));
                i = j + 1;
            }
        std::mt19937 rng(9);
        TextBuilder b;
        int paragraphs = 0;
        while (b.Ends().empty() || b.Ends().back() < (uint64_t(10) << 20)) {
            for (int k = 20 + int(rng() % 180); k > 0; k--) b.Text(words[rng() % words.size()]).Spaces(1);
            b.Break();
            paragraphs++;
        }
        path_ = dir_ / "large.ibk";
        const QivWideString wide = testsupport::WidePath(path_);
        QivContainer c;
        c.Create(kCache, CreateNewFile(wide), nullptr, 9, 0, kCheck, kBookContainerCheckSeed, wide);
        Store(c, u"Text", b.Bytes());
        std::vector<uint8_t> index;
        uint64_t previous = 0;
        for (uint64_t end : b.Ends()) {
            const uint32_t length = uint32_t(end - previous);
            AppendLE32(index, length);
            previous = end;
        }
        Store(c, u"IndexRaw", index);
        Store(c, u"Index", index);
        c.Close();
        textBytes = int64_t(previous);
    }

    // Opens the book and lays out (and, when asked, renders) its first screen.
    void OpenToFirstScreen(bool render) {
        const QivWideString wide = testsupport::WidePath(path_);
        QivContainer c;
        c.ContainerOpen(kCache, platform::OpenFileExisting(path_, false), nullptr, kCheck, kBookContainerCheckSeed, wide);
        EngineBook book;
        ScreenSettings(book, 1);
        QivRenderParag& e = book.engine;
        QivContainerOpenedFile* text = c.OpenFile(nullptr, u"Text", QivWideString());
        const uint64_t length = uint64_t(text->Size());
        for (auto [name, list] : {std::pair{u"IndexRaw", &e.paragraphs}, std::pair{u"Index", &e.sections}}) {
            QivContainerOpenedFile* entry = c.OpenFile(nullptr, name, QivWideString());
            LoadParagIndex(*list, entry, length);
            c.ReleaseOpenedFile(entry);
        }
        e.textStream = text;
        e.Prepare();
        if (render) Render(e);
        benchmark::DoNotOptimize(e.firstScreenLine);
        e.DeleteParagraphs();
        e.textStream = nullptr;
        c.ReleaseOpenedFile(text);
    }

    int64_t FileBytes() const { return int64_t(std::filesystem::file_size(path_)); }

    int64_t textBytes = 0;

private:
    static constexpr int64_t kCache = int64_t(16) << 20;
    static constexpr int kCheck = 8;

    static void Store(QivContainer& c, const char16_t* name, const std::vector<uint8_t>& bytes) {
        QivContainerOpenedFile* f = c.CreateFile(9, name, QivWideString(), nullptr);
        f->Write(bytes.data(), int64_t(bytes.size()), 0);
        c.ReleaseOpenedFile(f);
    }

    testsupport::TempDir dir_;
    std::string path_;
};

void BM_OpenLargeBookToFirstScreen(benchmark::State& state) {
    static LargeBook book;  // made once: compressing 10 MB takes seconds
    for (auto _ : state) book.OpenToFirstScreen(state.range(0) != 0);
    state.counters["text MB"] = double(book.textBytes) / double(1 << 20);
    state.counters["file MB"] = double(book.FileBytes()) / double(1 << 20);
}
BENCHMARK(BM_OpenLargeBookToFirstScreen)->ArgName("rendered")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
