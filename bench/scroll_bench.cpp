// The frame loop scrolling a long book on a 1920 x 1080 reading surface: the real loop, engine,
// glyph rendering ahead, page painters and scroll step engine, the real 1 ms wait, a surface
// shown on the screen (run it under xvfb-run -s "-screen 0 1920x1080x24"), once per scroll mode
// (Software, Hardware, DirectX, DirectXFast, SuperScroll1 to 3: "Direct X" with super-scroll
// levels 1 to 3 at supersampling factors 2, 3 and 4).
//
// Counters, per mode and lines-per-second setting (QIV_SCROLL_SECONDS of scrolling, 60 by default):
// p99_ms and max_ms (a step's frame flushed to the window, after the time the step was due),
// missed (loop passes that found more than one step due, or more than one display refresh when
// several rows move a frame: the loop's late count; goal 0), steps, rows_per_s (the speed the
// text moved at), frames_per_s (flushes to the window a second; goal at most the display's
// refresh rate, refresh_hz), frame_p99_ms and frame_max_ms (between flushes), empty_refreshes
// (refresh intervals after the first flush with no flush in them), book_ended (the book ended
// before the time was up), wait_p50_ms and wait_max_ms (the 1 ms waits as slept), cpu
// (processor time over wall time). The idle run: processor time while not scrolling with
// nothing to render.
// The paint run: one full PaintScrollPage of the page beside a memcpy of the frame (the floor)
// and beside QPainter drawing the same lines of text, as times and ratios.

#include <benchmark/benchmark.h>

#include "common/threads/timer.h"
#include "platform/forms/qt_ui_thread.h"
#include "platform/ui_thread.h"
#include "tests/view/view_fixture.h"

#include <QApplication>
#include <QFont>
#include <QScreen>
#include <QImage>
#include <QPainter>
#include <QTimer>

#include <time.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace view_fixture;

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

double ProcessSeconds() {
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double Seconds() {
    return double(ReadCounter()) / double(CounterFrequency);
}

int ScrollSeconds() {
    const char* text = std::getenv("QIV_SCROLL_SECONDS");
    const int seconds = text ? std::atoi(text) : 60;
    return seconds > 0 ? seconds : 60;
}

void EnsureApplication() {
    static int argc = 1;
    static char name[] = "scroll_bench";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    static platform::QtUiThread* ui = new platform::QtUiThread;
    (void)app;
    (void)ui;
}

// Twenty copies of the test prose: far more than a minute of scrolling at 500 rows a second.
void LongBook(text_fixture::TextBuilder& b) {
    const std::vector<std::u16string> prose = render_fixture::RealProse();
    for (int copy = 0; copy < 20; ++copy)
        for (const std::u16string& line : prose) {
            render_fixture::Prose(b, line);
            b.Break();
        }
}

// The program's loop calls, timed: the first message processing after a step is the moment its
// frame has been flushed to the window.
struct TimedLoop {
    ReadingView* view = nullptr;
    int32_t stepsSeen = 0;
    std::vector<double> latencies;  // ms
    std::vector<double> waits;      // ms

    std::vector<int64_t> flushes;   // counter readings

    // Every flush to the window is a frame presented.
    SurfaceFlushEvent OnFlushed() {
        return {[](void* self, TQivScroll*, const platform::Rect&) {
                    static_cast<TimedLoop*>(self)->flushes.push_back(ReadCounter());
                },
                this};
    }

    FrameLoopCalls Calls() {
        FrameLoopCalls c = ProgramFrameLoopCalls();
        c.processMessages = [](void* self) {
            auto* t = static_cast<TimedLoop*>(self);
            if (t->view->frameLoop().stepCounter != t->stepsSeen) {
                t->stepsSeen = t->view->frameLoop().stepCounter;
                t->latencies.push_back(double(ReadCounter() - t->view->stepTiming().stepBase) * 1000.0 / double(CounterFrequency));
            }
            platform::ProcessPendingMessages();
        };
        c.waitShort = [](void* self) {
            const int64_t start = ReadCounter();
            WaitTimerEvent(1);
            static_cast<TimedLoop*>(self)->waits.push_back(double(ReadCounter() - start) * 1000.0 /
                                                           double(CounterFrequency));
        };
        c.user = this;
        return c;
    }
};

double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

double RefreshRate() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen && screen->refreshRate() > 0 ? screen->refreshRate() : 60.0;
}

// The frames' intervals and the refresh intervals, counted from the first flush, that no flush
// fell into.
struct FrameFigures {
    std::vector<double> intervals;  // ms
    int64_t emptyRefreshes = 0;
};
FrameFigures Frames(const std::vector<int64_t>& flushes, double refreshHz) {
    FrameFigures f;
    const double refresh = double(CounterFrequency) / refreshHz;
    for (size_t i = 1; i < flushes.size(); ++i) {
        const int64_t gap = flushes[i] - flushes[i - 1];
        f.intervals.push_back(double(gap) * 1000.0 / double(CounterFrequency));
        const int64_t before = int64_t(double(flushes[i - 1] - flushes[0]) / refresh);
        const int64_t at = int64_t(double(flushes[i] - flushes[0]) / refresh);
        f.emptyRefreshes += std::max<int64_t>(at - before - 1, 0);
    }
    return f;
}

// Scroll modes: the setting's value, the super-scroll level and the supersampling factor.
struct ModeSetting {
    const char* name;
    uint8_t scrollMode;
    int level;
    int factor;
};
const ModeSetting kModes[] = {
    {"Software", 0, 0, 1},     {"Hardware", 1, 0, 1},     {"DirectX", 2, 0, 1},      {"DirectXFast", 3, 0, 1},
    {"SuperScroll1", 2, 1, 2}, {"SuperScroll2", 2, 2, 3}, {"SuperScroll3", 2, 3, 4},
};

struct ScrollRig {
    explicit ScrollRig(const ModeSetting& mode = kModes[0]) : book(LongBook), view(host.Hosts(), book.engine, options, surface) {
        render_fixture::UseRealFont(book, "Liberation Serif", 20, mode.factor);
        QivRenderParag& e = book.engine;
        e.extraPhases = mode.level;
        e.viewWidth = kWidth;
        e.viewHeight = kHeight;
        e.marginSetting = 40;
        e.indent = 4;
        e.Prepare();
        e.GoToPosition(0, 0);
        surface.setGeometry(0, 0, kWidth, kHeight);
        surface.SurfaceCanvas().SetBrushColor(platform::RgbColor(184, 187, 164));
        surface.show();
        QApplication::processEvents();
        options.QualityPriority = 1;
        options.ScrollMode = mode.scrollMode;
        if (mode.scrollMode >= 2) {
            view.stepper().CreateDirectDraw();
            view.stepper().ddrawState = mode.scrollMode - 1;
            e.subPixelMode = view.stepper().ddrawState;
            e.Prepare();
            e.GoToPosition(0, 0);
        }
        host.view = &view;
        timed.view = &view;
        view.loop = timed.Calls();
        surface.OnFlushed = timed.OnFlushed();
    }

    // Runs the frame loop for the given seconds.
    void Run(int seconds) {
        QTimer::singleShot(seconds * 1000, [this] { view.frameLoop().EndFrameLoop(); });
        view.frameLoop().FrameLoop();
    }

    render_fixture::EngineBook book;
    QivOptions options;
    FakeHost host;
    TQivScroll surface;
    TimedLoop timed;
    ReadingView view;
};

void BM_Scroll(benchmark::State& state) {
    EnsureApplication();
    CalibrateTimer();
    const ModeSetting& mode = kModes[state.range(0)];
    const int lps = int(state.range(1));
    const int seconds = ScrollSeconds();
    state.SetLabel(mode.name);
    for (auto _ : state) {
        ScrollRig rig(mode);
        rig.options.ConstantSpeed = 1;
        rig.options.LinesPerSec = lps;
        rig.options.Scrolling = 1;
        rig.view.frameLoop().scrolling = true;
        // The loop starts at one second a step; the settings routine then sets the speed.
        QTimer::singleShot(0, [&rig] {
            rig.view.frameLoop().SetSpeedFromSettings();
            rig.view.stepTiming().stepBase = ReadCounter();
        });
        const double cpu0 = ProcessSeconds(), wall0 = Seconds();
        rig.Run(seconds);
        const double cpu = ProcessSeconds() - cpu0, wall = Seconds() - wall0;
        state.counters["p99_ms"] = Percentile(rig.timed.latencies, 0.99);
        state.counters["p50_ms"] = Percentile(rig.timed.latencies, 0.50);
        state.counters["max_ms"] = Percentile(rig.timed.latencies, 1.0);
        state.counters["missed"] = rig.view.frameLoop().lateCounter;
        state.counters["steps"] = rig.view.frameLoop().stepCounter;
        state.counters["rows_per_s"] = double(rig.view.frameLoop().stepCounter) / wall;
        const double hz = RefreshRate();
        const FrameFigures frames = Frames(rig.timed.flushes, hz);
        state.counters["refresh_hz"] = hz;
        state.counters["frames_per_s"] = double(rig.timed.flushes.size()) / wall;
        state.counters["frame_p99_ms"] = Percentile(frames.intervals, 0.99);
        state.counters["frame_max_ms"] = Percentile(frames.intervals, 1.0);
        state.counters["empty_refreshes"] = double(frames.emptyRefreshes);
        state.counters["book_ended"] = rig.options.Scrolling == 0;
        state.counters["wait_p50_ms"] = Percentile(rig.timed.waits, 0.50);
        state.counters["wait_max_ms"] = Percentile(rig.timed.waits, 1.0);
        state.counters["shortest_wait_ms"] = double(ShortestWait) * 1000.0 / double(CounterFrequency);
        state.counters["cpu"] = cpu / wall;
    }
}
BENCHMARK(BM_Scroll)
    ->ArgNames({"mode", "lps"})
    ->ArgsProduct({{0, 1, 2, 3, 4, 5, 6}, {60, 500}})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

double Milliseconds(int64_t ticks) {
    return double(ticks) * 1000.0 / double(CounterFrequency);
}

// One page, everything rendered: the painter, a memcpy of the frame, QPainter drawing the lines.
void BM_PaintPage(benchmark::State& state) {
    EnsureApplication();
    CalibrateTimer();
    ScrollRig rig;
    QivRenderParag& e = rig.book.engine;
    while (!e.RenderPending(0)) {
    }
    platform::Bitmap frame(kWidth, kHeight), copy(kWidth, kHeight);
    QImage image(kWidth, kHeight, QImage::Format_RGB888);
    QFont font(QStringLiteral("Liberation Serif"));
    font.setPixelSize(20);
    int64_t paint = 0, floor = 0, qt = 0;
    int runs = 0;
    for (auto _ : state) {
        int64_t t0 = ReadCounter();
        rig.view.painters().PaintScrollPage(false, frame, {0, 0, kWidth, kHeight}, 0, 0, kHeight, 0, false);
        int64_t t1 = ReadCounter();
        for (int y = 0; y < kHeight; ++y) std::memcpy(copy.ScanLine(y), frame.ScanLine(y), size_t(kWidth) * 3);
        int64_t t2 = ReadCounter();
        {
            QPainter painter(&image);
            painter.fillRect(image.rect(), QColor(184, 187, 164));
            painter.setFont(font);
            for (const QivRenderScreenLine* s = e.firstScreenLine; s; s = s->next)
                for (const QivRenderWordObject* w = s->line->firstWord; w; w = w->next)
                    painter.drawText(QPoint(w->screenX, s->line->y + 16), QString::fromStdU16String(w->text.ToWideString()));
        }
        int64_t t3 = ReadCounter();
        paint += t1 - t0;
        floor += t2 - t1;
        qt += t3 - t2;
        ++runs;
        benchmark::DoNotOptimize(copy.ScanLine(0));
    }
    state.counters["paint_ms"] = Milliseconds(paint) / runs;
    state.counters["memcpy_ms"] = Milliseconds(floor) / runs;
    state.counters["qpainter_ms"] = Milliseconds(qt) / runs;
    state.counters["paint_over_memcpy"] = double(paint) / double(std::max<int64_t>(floor, 1));
    state.counters["paint_over_qpainter"] = double(paint) / double(std::max<int64_t>(qt, 1));
}
BENCHMARK(BM_PaintPage)->Unit(benchmark::kMillisecond)->UseRealTime();

// Not scrolling, everything rendered: the loop sleeps until a message comes.
void BM_Idle(benchmark::State& state) {
    EnsureApplication();
    CalibrateTimer();
    for (auto _ : state) {
        ScrollRig rig;
        while (!rig.book.engine.RenderPending(0)) {
        }
        const double cpu0 = ProcessSeconds(), wall0 = Seconds();
        rig.Run(5);
        state.counters["cpu"] = (ProcessSeconds() - cpu0) / (Seconds() - wall0);
        state.counters["waits"] = double(rig.timed.waits.size());
    }
}
BENCHMARK(BM_Idle)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
