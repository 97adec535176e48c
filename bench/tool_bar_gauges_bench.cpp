// One paint of the tool bar's speed gauge and one of its information panel, on the program's
// real main window (offscreen) with a book open, into bitmaps of the boxes' sizes for a window
// 1280 wide: the gauge with its signs, the speed text and the progress; the panel with the clock
// beside the time left and four information lines, the title scrolling sideways. The goal is well
// under a millisecond each.

#include <benchmark/benchmark.h>

#include "app/tool_bar_gauges.h"
#include "common/threads/timer.h"
#include "catalogue/library_file.h"
#include "program_windows.h"
#include "tests/support/book_files.h"

#include <QApplication>

namespace {

constexpr int kGaugeWidth = 228;
constexpr int kPanelWidth = 1280 - 511;
constexpr int kBoxHeight = 30;

// The windows with the main window shown (without the start-up continuation) and a book open.
struct OpenBookWindows {
    bookfiles::OneBook book;
    benchprogram::ProgramWindows windows;
    TAA_Main& main = windows.Main();
    OpenBookWindows() {
        FirstShowingPending = false;
        main.startupSteps->LoadSettingsDefaults();
        main.resize(1280, 720);
        main.show();
        QApplication::processEvents();
        book.book.title = QivWideString(std::u16string(200, u'T'));
        book.book.treeAuthors = QivWideString(u"An Author\r\nAnother Author");
        book.book.sourceNames = QivWideString(u"a-long-source-file-name.fb2");
        book.book.sourceSize = "12345678";
        main.reader->OpenBookRecord(&book.book);
    }
    ~OpenBookWindows() { main.reader->CloseBook(); }
};

void BM_GaugePaint(benchmark::State& state) {
    benchprogram::MakeApplication<QApplication>();
    OpenBookWindows w;
    w.main.options.Scrolling = 1;
    ToolBarGauges& gauges = w.main.chrome().gauges();
    platform::Bitmap box(kGaugeWidth, kBoxHeight);
    for (auto _ : state) {
        // The speed was just changed: the mode and value show.
        w.main.view->settings().gaugeStart = ReadCounter();
        gauges.PaintBoxToolBarGaugePaint(box, true);
        benchmark::DoNotOptimize(box.ScanLine(0));
    }
    w.main.options.Scrolling = 0;
}
BENCHMARK(BM_GaugePaint)->Unit(benchmark::kMicrosecond);

void BM_PanelPaint(benchmark::State& state) {
    benchprogram::MakeApplication<QApplication>();
    OpenBookWindows w;
    QivOptions& o = w.main.options;
    o.ClockMode = 2;
    o.TBShowFileName = o.TBAuthor = o.TBTitle = o.TBSourFileSize = 1;
    ToolBarGauges& gauges = w.main.chrome().gauges();
    platform::Bitmap box(kPanelWidth, kBoxHeight);
    for (auto _ : state) {
        gauges.PaintBoxToolBarFloatPaint(box);
        benchmark::DoNotOptimize(box.ScanLine(0));
    }
}
BENCHMARK(BM_PanelPaint)->Unit(benchmark::kMicrosecond);

}  // namespace
