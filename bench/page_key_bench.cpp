// A Page Down key to its first frame presented on the window, on the program's real main window
// (its forms table, its start-up continuation and frame loop) with a real book open: Debian's
// licence texts as HTML, imported by the program's import window through the start-up's
// "/IMPORT=" switch. Once per text movement: scroll, fade, wipe and jump.
//
// The key is posted to the focused control as a QKeyEvent, so that it reaches the window's key
// path (the application's message hook, PreviewKey, FormKeyDown) from the frame loop's message
// processing, as a key of the window system does. It is stamped when the application receives
// it. Its frame is presented once the reading surface has painted text rows (not only the side
// bars) and the flush has returned: the surface's own flush (a repaint, which the timed
// movements use) tells its observer; a paint that the window system's update request made (the
// jump's invalidated view) is on the window when that request returns. Either puts the backing
// store on the window (an X image put under xcb; a copy into the window's image offscreen). A
// QApplication of the benchmark's own watches the key and the update requests.
//
// Run it under Xvfb at 1920 x 1080, Release:
//   xvfb-run -s "-screen 0 1920x1080x24" env QT_QPA_PLATFORM=xcb build/release/bench/bench_page_key_bench
// QIV_PAGE_PRESSES (100 by default) presses per movement, each a pause of QIV_PAGE_PAUSE_MS
// to twice that (150 by default) after the last one's command and frame are done.
//
// Counters, per movement: p50_ms, p99_ms, max_ms (key to frame); queued_p50_ms and
// queued_p99_ms (the same from the moment the key was queued, with the wait for the frame loop
// to take it); presses; missed (presses whose frame did not come within a second); surface_w,
// surface_h and view_h (the engine's text area).

#include <benchmark/benchmark.h>

#include "common/threads/timer.h"
#include "import/format_importers.h"
#include "import/import_window.h"
#include "catalogue/catalogue.h"
#include "catalogue/library_file.h"
#include "program_windows.h"
#include "tests/support/licence_prose.h"
#include "tests/support/test_files.h"
#include "view/scroll_surface.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kProseCopies = 8;      // about 2.4 MB of text: several hundred pages
constexpr int kFrameTimeoutMs = 1000;

int EnvironmentNumber(const char* name, int fallback) {
    const char* text = std::getenv(name);
    const int value = text ? std::atoi(text) : 0;
    return value > 0 ? value : fallback;
}

double Milliseconds(int64_t ticks) {
    return double(ticks) * 1000.0 / double(std::max<int64_t>(CounterFrequency, 1));
}

// Nearest rank: the smallest value with at least p of the values at or below it.
double Percentile(std::vector<double> v, double p) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t rank = size_t(std::ceil(p * double(v.size())));
    return v[std::clamp<size_t>(rank, 1, v.size()) - 1];
}

// What one press waits for: its command to return and its frame to be shown.
struct FrameProbe {
    QWidget* surface = nullptr;
    int textRight = 0;  // paints right of this are the side bars' alone
    bool out = false;   // a press went out and its frame has not come
    bool handled = false;
    bool painted = false;
    int64_t posted = 0;   // when the press was queued
    int64_t arrival = 0;  // when the application took it from the queue
    std::vector<double> latencies;  // ms, from the arrival
    std::vector<double> fromPost;   // ms, from the queueing
    void (*settled)(void* driver) = nullptr;
    void* driver = nullptr;

    void KeyArrived() {
        if (!out || arrival != 0)
            return;
        arrival = ReadCounter();
        painted = false;
    }
    void KeyHandled() {
        handled = true;
        Settle();
    }
    bool Waiting() const { return out && arrival != 0; }
    // A paint of the window system's update, flushed when the update request returns.
    void Painted(const QPaintEvent& event) {
        if (Waiting() && event.rect().left() < textRight)
            painted = true;
    }
    void UpdateDone() {
        if (Waiting() && painted)
            FrameShown();
    }
    // The surface's own flush (the timed movements): on the window when it returns.
    void Flushed(const platform::Rect& rect) {
        if (Waiting() && rect.left < textRight)
            FrameShown();
    }
    void FrameShown() {
        const int64_t now = ReadCounter();
        latencies.push_back(Milliseconds(now - arrival));
        fromPost.push_back(Milliseconds(now - posted));
        out = false;
        Settle();
    }
    void Settle() {
        if (!out && handled && settled)
            settled(driver);
    }
};

// The benchmark's application: it watches the events of the probe, if any.
class ProbeApplication : public QApplication {
public:
    using QApplication::QApplication;
    FrameProbe* probe = nullptr;

    bool notify(QObject* receiver, QEvent* event) override {
        FrameProbe* p = probe;
        if (!p)
            return QApplication::notify(receiver, event);
        switch (event->type()) {
        case QEvent::KeyPress:
            if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_PageDown) {
                p->KeyArrived();
                const bool done = QApplication::notify(receiver, event);
                p->KeyHandled();
                return done;
            }
            break;
        case QEvent::Paint:
            if (receiver == p->surface)
                p->Painted(*static_cast<QPaintEvent*>(event));
            break;
        case QEvent::UpdateRequest: {
            const bool done = QApplication::notify(receiver, event);
            p->UpdateDone();
            return done;
        }
        default:
            break;
        }
        return QApplication::notify(receiver, event);
    }
};

ProbeApplication& Application() {
    return benchprogram::MakeApplication<ProbeApplication>();
}

// The program in a folder of its own with the book to import on the command line. The imported
// book is filed in a catalogue of the benchmark's.
struct ProgramRun {
    QivLibrary library;
    QivLibraryCollection own{&library, QivLibraryCollection::kOwnLibrary, u"Library"};
    std::vector<std::unique_ptr<QivLibraryFile>> stored;
    benchprogram::ProgramWindows windows{"licences.html"};  // goes first, before the books it holds

    ProgramRun() {
        std::string html = "<html><head><title>Licences</title></head><body>\n";
        const std::string prose = testsupport::LicenceProse();
        for (int copy = 0; copy < kProseCopies; ++copy)
            html += prose;
        html += "</body></html>\n";
        testsupport::WriteAll(windows.dir / "licences.html", html);
        auto* import = dynamic_cast<TAA_Import*>(windows.forms->import);
        auto* importers = import ? dynamic_cast<FormatImporters*>(import->dispatch) : nullptr;
        if (importers)
            importers->store = {this, &Store};
    }
    ProgramRun(const ProgramRun&) = delete;
    ProgramRun& operator=(const ProgramRun&) = delete;

    TAA_Main& Main() { return windows.Main(); }

    static QivLibraryFile* Store(void* self, bool, bool, const QivWideString& path, const QivWideString&,
                                 const QivWideString&, const QivWideString&, const QivWideString&,
                                 const QivWideString&, bool) {
        auto* run = static_cast<ProgramRun*>(self);
        run->stored.push_back(std::make_unique<QivLibraryFile>(&run->library, nullptr, &run->own, "", path));
        return run->stored.back().get();
    }
};

// Presses Page Down from inside the frame loop, one press at a time, until the count is out;
// then ends the loop.
class PressDriver {
public:
    PressDriver(TAA_Main& main, FrameProbe& probe, int presses, int pauseMs)
        : main_(main), probe_(probe), left_(presses), pauseMs_(pauseMs) {
        probe_.settled = [](void* self) { static_cast<PressDriver*>(self)->ScheduleNext(); };
        probe_.driver = this;
    }

    void Start() { QTimer::singleShot(pauseMs_, &main_, [this] { Press(); }); }
    bool Done() const { return done_; }
    int missed = 0;

private:
    void ScheduleNext() {
        std::uniform_int_distribution<int> pause(pauseMs_, 2 * pauseMs_);
        QTimer::singleShot(pause(random_), &main_, [this] { Press(); });
    }

    void Press() {
        if (left_-- <= 0) {
            main_.view->frameLoop().EndFrameLoop();
            done_ = true;
            return;
        }
        probe_.out = true;
        probe_.handled = false;
        probe_.arrival = 0;
        probe_.posted = ReadCounter();
        const int serial = ++serial_;
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : main_.Surface;
        QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier));
        QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyRelease, Qt::Key_PageDown, Qt::NoModifier));
        QTimer::singleShot(kFrameTimeoutMs, &main_, [this, serial] { GiveUp(serial); });
    }

    void GiveUp(int serial) {
        if (serial != serial_ || !probe_.out)
            return;
        ++missed;
        probe_.out = false;
        probe_.Settle();
    }

    TAA_Main& main_;
    FrameProbe& probe_;
    int left_;
    int pauseMs_;
    int serial_ = 0;
    bool done_ = false;
    std::mt19937 random_{36};
};

// Spins the application until the condition holds or the time is up.
template <typename Condition>
bool WaitFor(Condition condition, int timeoutMs) {
    const int64_t end = ReadCounter() + int64_t(timeoutMs) * CounterFrequency / 1000;
    while (!condition()) {
        if (ReadCounter() > end)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// The window shown at the size of the screen, the book imported and open, the frame loop
// running; the first run of the loop returns when the driver ends it.
bool OpenProgram(ProgramRun& run, benchmark::State& state) {
    TAA_Main& main = run.Main();
    main.show();
    // The start-up continuation places the window from the saved placement and imports the
    // book inside the first run of the loop: the benchmark goes on from a timer in that loop.
    bool ready = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!main.view->frameLoop().running || !main.reader->OpenBook())
            return;
        poll.stop();
        main.setGeometry(0, 0, kWidth, kHeight);
        main.activateWindow();
        main.Surface->setFocus();
        ready = true;
        main.view->frameLoop().EndFrameLoop();
    });
    poll.start(20);
    WaitFor([&] { return ready; }, 60000);
    if (!ready) {
        state.SkipWithError("the book was not imported and opened within a minute");
        return false;
    }
    WaitFor([&] { return main.isActiveWindow() && main.Surface->width() == kWidth; }, 5000);
    return true;
}

void BM_PageDownToFrame(benchmark::State& state) {
    const uint8_t movement = uint8_t(state.range(0));
    static const char* const kNames[] = {"scroll", "jump", "fade", "wipe"};
    state.SetLabel(kNames[movement]);
    ProbeApplication& app = Application();
    CalibrateTimer();
    const int presses = EnvironmentNumber("QIV_PAGE_PRESSES", 100);
    const int pauseMs = EnvironmentNumber("QIV_PAGE_PAUSE_MS", 150);
    for (auto _ : state) {
        ProgramRun run;
        if (!OpenProgram(run, state))
            return;
        TAA_Main& main = run.Main();
        main.options.SetQualityPriority(1);
        main.options.SetTextMovement(movement);
        // The window's layout gives the engine its view; an empty one would time nothing.
        if (main.engine.viewHeight <= 0 || main.engine.viewWidth <= 0) {
            state.SkipWithError("the window left the reading engine's view empty");
            return;
        }
        main.view->navigation().GoToStart();
        FrameProbe probe;
        probe.surface = main.Surface;
        probe.textRight = main.Surface->width() - main.Surface->barAreaWidth;
        main.Surface->OnFlushed = {[](void* p, TQivScroll*, const platform::Rect& rect) {
                                       static_cast<FrameProbe*>(p)->Flushed(rect);
                                   },
                                   &probe};
        PressDriver driver(main, probe, presses, pauseMs);
        app.probe = &probe;
        driver.Start();
        main.PostMessage(kMessageStartup);
        WaitFor([&] { return driver.Done() && !main.view->frameLoop().running; }, 3600 * 1000);
        app.probe = nullptr;
        main.Surface->OnFlushed = {};
        state.counters["p50_ms"] = Percentile(probe.latencies, 0.50);
        state.counters["p99_ms"] = Percentile(probe.latencies, 0.99);
        state.counters["max_ms"] = Percentile(probe.latencies, 1.0);
        state.counters["queued_p50_ms"] = Percentile(probe.fromPost, 0.50);
        state.counters["queued_p99_ms"] = Percentile(probe.fromPost, 0.99);
        state.counters["presses"] = double(probe.latencies.size());
        state.counters["missed"] = driver.missed;
        state.counters["surface_w"] = main.Surface->width();
        state.counters["surface_h"] = main.Surface->height();
        state.counters["view_h"] = main.engine.viewHeight;
    }
}
// The text movement setting: 0 scroll, 1 jump, 2 fade, 3 wipe.
BENCHMARK(BM_PageDownToFrame)->ArgName("movement")->DenseRange(0, 3)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
