// Text movement on a 1920 x 1080 reading surface: how many frames a 0.5 s fade and a 0.5 s wipe
// of a page show as the frame loop shows them (the real engine, page painters, cross-fade and
// flushes to the window, at most 100 frames a second), beside QPainter blending the same two
// frames with setOpacity as fast as it can and flushing them the same way. Run it offscreen or
// under xvfb-run -s "-screen 0 1920x1080x24".
//
// Counters: fade_frames (goal at least 30), wipe_frames, qpainter_frames, and fade_ratio, the
// fade's frames over QPainter's.

#include <benchmark/benchmark.h>

#include "common/threads/timer.h"
#include "tests/view/view_fixture.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>

#include <memory>
#include <vector>

using namespace view_fixture;

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr double kSeconds = 0.5;

void EnsureApplication() {
    static int argc = 1;
    static char name[] = "text_movement_bench";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    (void)app;
}

void LongBook(text_fixture::TextBuilder& b) {
    for (const std::u16string& line : render_fixture::RealProse()) {
        render_fixture::Prose(b, line);
        b.Break();
    }
}

// Counts the frames that reach the window.
class FrameCounter : public QObject {
public:
    explicit FrameCounter(QWidget& w) { w.installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override {
        frames += event->type() == QEvent::Paint;
        return false;
    }
    int frames = 0;
};

struct MoveRig {
    MoveRig() : book(LongBook), view(host.Hosts(), book.engine, options, surface) {
        render_fixture::UseRealFont(book, "Liberation Serif", 20, 1);
        QivRenderParag& e = book.engine;
        e.viewWidth = kWidth;
        e.viewHeight = kHeight;
        e.marginSetting = 40;
        e.Prepare();
        e.GoToPosition(0, 0);
        surface.setGeometry(0, 0, kWidth, kHeight);
        surface.SurfaceCanvas().SetBrushColor(platform::RgbColor(184, 187, 164));
        surface.show();
        QApplication::processEvents();
        while (!e.RenderPending(0)) {
        }
        options.QualityPriority = 1;
    }
    // Frames shown by one move of a page down with the movement.
    int Move(uint8_t movement) {
        options.TextMovement = movement;
        QApplication::processEvents();
        FrameCounter counter(surface);
        view.frameLoop().running = true;
        view.movement().MoveText(-kHeight / 2, kSeconds);
        while (view.movement().Moving())
            view.frameLoop().FramePass();
        const int frames = counter.frames;
        QApplication::processEvents();
        return frames;
    }

    render_fixture::EngineBook book;
    QivOptions options;
    FakeHost host;
    TQivScroll surface;
    ReadingView view;
};

// The same two frames blended by QPainter into the surface's pixels for 0.5 s.
int QPainterFrames(MoveRig& rig) {
    QImage old = rig.surface.Pixels().Image().copy();
    QImage now = old.mirrored(false, true);
    FrameCounter counter(rig.surface);
    const int64_t entry = ReadCounter();
    for (;;) {
        const double t = double(ReadCounter() - entry) / double(CounterFrequency) / kSeconds;
        if (t >= 1)
            break;
        {
            QPainter painter(&rig.surface.Pixels().Image());
            painter.drawImage(0, 0, old);
            painter.setOpacity(t);
            painter.drawImage(0, 0, now);
        }
        rig.surface.Flush({0, 0, kWidth, kHeight});
    }
    return counter.frames;
}

void BM_TextMovement(benchmark::State& state) {
    EnsureApplication();
    CalibrateTimer();
    MoveRig rig;
    double fade = 0, wipe = 0, painter = 0;
    for (auto _ : state) {
        fade += rig.Move(2);
        wipe += rig.Move(3);
        painter += QPainterFrames(rig);
    }
    const double n = double(state.iterations());
    state.counters["fade_frames"] = fade / n;
    state.counters["wipe_frames"] = wipe / n;
    state.counters["qpainter_frames"] = painter / n;
    state.counters["fade_ratio"] = painter > 0 ? fade / painter : 0;
}
BENCHMARK(BM_TextMovement)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
