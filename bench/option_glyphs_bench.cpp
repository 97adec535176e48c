// The font sample glyph of the options pages (260 x 76) at antialiasing levels 0 and 3 (drawn
// at four times the size and averaged down), beside QPainter drawing the same text once,
// antialiased, on an image of the glyph's size: "engine ms", "qpainter ms" and their ratio
// "qpainter/engine" per glyph.
//
//   build/release/bench/bench_option_glyphs_bench

#include <benchmark/benchmark.h>

#include "options/option_glyphs.h"
#include "beside_peer.h"
#include "platform/gfx/canvas.h"

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QString>

namespace {

void FontSampleGlyph(benchmark::State& state) {
    platform::EnsureGuiApplication();
    QivOptions o;
    {
        QivOptionsLoading loading(o);
        QivOptionsHold hold(o);
        o.ApplyFactoryDefaults();
        o.SetPropFontName("DejaVu Sans");
        o.SetScrollAntialiasing(uint8_t(state.range(0)));
    }
    const QSize size = GlyphSizeOf(kSampleButtonSize);
    const SampleColours colours = SampleColoursOf(o, 0);
    QFont font("DejaVu Sans");
    font.setPixelSize(-platform::FontHeightFromPoints(o.PropFontSize));
    const QString text = QString::fromUtf16(kFontSampleText);
    double ours = 0, theirs = 0;
    for (auto _ : state) {
        double start = ThreadSeconds();
        platform::Bitmap glyph(size.width(), size.height());
        DrawFontSampleGlyph(glyph, o, 0, colours);
        benchmark::DoNotOptimize(glyph.ScanLine(0));
        ours += ThreadSeconds() - start;

        start = ThreadSeconds();
        QImage image(size, QImage::Format_RGB888);
        image.fill(QColor(164, 187, 184));
        {
            QPainter painter(&image);
            painter.setRenderHint(QPainter::TextAntialiasing);
            painter.setFont(font);
            painter.setPen(QColor(0, 63, 83));
            painter.drawText(1, size.height() / 2, text);
        }
        benchmark::DoNotOptimize(image.constBits());
        theirs += ThreadSeconds() - start;
    }
    SetBesidePeerCounters(state, "qpainter", ours, theirs);
}
BENCHMARK(FontSampleGlyph)->Arg(0)->Arg(3)->Unit(benchmark::kMicrosecond);

}  // namespace
