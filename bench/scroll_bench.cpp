// The frame loop scrolling a long book on a 1920 x 1080 reading surface: the real loop, engine
// and glyph rendering ahead, the real 1 ms wait, a surface shown on the screen (run it under
// xvfb-run -s "-screen 0 1920x1080x24"). Until the page painters draw the text, a page is its
// background colour and a step paints and flushes the strip of rows it uncovers.
//
// Counters, per lines-per-second setting (QIV_SCROLL_SECONDS of scrolling, 60 by default):
// p99_ms and max_ms (a step's frame flushed to the window, after the time the step was due),
// missed (loop passes that found more than one step due: the loop's late count; goal 0), steps,
// book_ended (the book ended before the time was up), wait_p50_ms and wait_max_ms (the 1 ms waits as slept), cpu (processor time over
// wall time). The idle run: processor time while not scrolling with nothing to render.

#include <benchmark/benchmark.h>

#include "common/timer.h"
#include "platform/forms/qt_ui_thread.h"
#include "platform/ui_thread.h"
#include "tests/view/view_fixture.h"

#include <QApplication>
#include <QTimer>

#include <time.h>

#include <algorithm>
#include <cstdlib>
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

    FrameLoopCalls Calls() {
        FrameLoopCalls c = ProgramFrameLoopCalls();
        c.processMessages = [](void* self) {
            auto* t = static_cast<TimedLoop*>(self);
            if (t->view->stepCounter != t->stepsSeen) {
                t->stepsSeen = t->view->stepCounter;
                t->latencies.push_back(double(ReadCounter() - t->view->stepBase) * 1000.0 / double(CounterFrequency));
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

struct ScrollRig {
    ScrollRig() : book(LongBook), view(host, book.engine, options, surface) {
        render_fixture::UseRealFont(book, "Liberation Serif", 20, 1);
        QivRenderParag& e = book.engine;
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
        host.view = &view;
        timed.view = &view;
        view.loop = timed.Calls();
    }

    // Runs the frame loop for the given seconds.
    void Run(int seconds) {
        QTimer::singleShot(seconds * 1000, [this] { view.EndFrameLoop(); });
        view.FrameLoop();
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
    const int lps = int(state.range(0));
    const int seconds = ScrollSeconds();
    for (auto _ : state) {
        ScrollRig rig;
        rig.options.ConstantSpeed = 1;
        rig.options.LinesPerSec = lps;
        rig.options.Scrolling = 1;
        rig.view.scrolling = true;
        // The loop starts at one second a step; the settings routine then sets the speed.
        QTimer::singleShot(0, [&rig] {
            rig.view.SetSpeedFromSettings();
            rig.view.stepBase = ReadCounter();
        });
        const double cpu0 = ProcessSeconds(), wall0 = Seconds();
        rig.Run(seconds);
        const double cpu = ProcessSeconds() - cpu0, wall = Seconds() - wall0;
        state.counters["p99_ms"] = Percentile(rig.timed.latencies, 0.99);
        state.counters["p50_ms"] = Percentile(rig.timed.latencies, 0.50);
        state.counters["max_ms"] = Percentile(rig.timed.latencies, 1.0);
        state.counters["missed"] = rig.view.lateCounter;
        state.counters["steps"] = rig.view.stepCounter;
        state.counters["book_ended"] = rig.options.Scrolling == 0;
        state.counters["wait_p50_ms"] = Percentile(rig.timed.waits, 0.50);
        state.counters["wait_max_ms"] = Percentile(rig.timed.waits, 1.0);
        state.counters["shortest_wait_ms"] = double(ShortestWait) * 1000.0 / double(CounterFrequency);
        state.counters["cpu"] = cpu / wall;
    }
}
BENCHMARK(BM_Scroll)->ArgName("lps")->Arg(60)->Arg(500)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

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
