#include "common/threads/progress.h"

#include "common/threads/timer.h"

namespace {

struct Stopwatch {
    int64_t start = 0;
    int64_t last = 0;
    long double tickLength = 0;  // seconds per counter tick

    void Restart(int64_t now) { start = last = now; }
    long double Seconds(int64_t now) {
        last = now;
        return (now - start) * tickLength;
    }
};

// The caller's area is repainted at most this often: a scan of 100,000 books stepped it once a
// book and spent a fifth of a second painting lines no one could read.
constexpr long double kAreaPeriod = 0.04L;

struct ProgressState {
    platform::ProgressWindow* window = nullptr;
    int open = 0;  // the QivProgress objects alive
    std::u16string caption;  // the one the window was last opened with
    Stopwatch repaint;
    Stopwatch toFront;
    Stopwatch area;
};

ProgressState state;

}  // namespace

void SetProgressWindow(platform::ProgressWindow* window) {
    if (CalibrationPending.load(std::memory_order_acquire))
        CalibrateTimer();
    state.window = window;
    const int64_t now = ReadCounter();
    for (Stopwatch* s : {&state.repaint, &state.toFront, &state.area}) {
        s->tickLength = 1.0L / CounterFrequency;
        s->Restart(now);
    }
}

QivProgress::QivProgress(const platform::ProgressLayout& layout) {
    if (!state.window)
        return;
    state.open++;
    state.caption = layout.caption;
    state.window->Open(layout);
    // Opening paints the window whole.
    state.area.Restart(ReadCounter());
}

QivProgress::QivProgress(platform::Form* owner, int maximum, const std::u16string& caption)
    : QivProgress(platform::ProgressLayout{owner, maximum, caption, nullptr, nullptr, 0}) {}

QivProgress QivProgress::QivProgressPainted(platform::Form* owner, int maximum, platform::ProgressPaintFn paint,
                                            void* paintData, int paintHeight, const std::u16string& caption) {
    return QivProgress(platform::ProgressLayout{owner, maximum, caption, paint, paintData, paintHeight});
}

QivProgress::~QivProgress() {
    if (!state.window)
        return;
    if (state.open > 0)
        state.open--;
    // The last state is shown before the window goes, also when its step came too soon.
    if (areaPending_)
        state.window->RepaintArea();
    state.window->Close();
}

void QivProgress::Step(int position) {
    platform::ProgressWindow* w = state.window;
    if (!w)
        return;
    w->SetPosition(position);
    int64_t now = ReadCounter();
    if (state.repaint.Seconds(now) > 0.1L) {
        w->RepaintBar();
        state.repaint.Restart(now);
    }
    if (state.area.Seconds(now) > kAreaPeriod) {
        w->RepaintArea();
        state.area.Restart(now);
        areaPending_ = false;
    } else {
        areaPending_ = true;
    }
    now = ReadCounter();
    if (state.toFront.Seconds(now) > 1.0L) {
        w->BringToFront();
        state.toFront.Restart(now);
    }
}

void QivProgress::PaintPending() {
    if (!state.window || !areaPending_)
        return;
    const int64_t now = ReadCounter();
    state.window->RepaintBar();
    state.repaint.Restart(now);
    state.window->RepaintArea();
    state.area.Restart(now);
    areaPending_ = false;
}

void QivProgress::SetMax(int position, int maximum) {
    if (state.window)
        state.window->SetMaximum(maximum);
    Step(position);
}

void RetitleProgressWindow(const std::u16string& caption) {
    if (!state.window || state.open <= 0)
        return;
    state.window->SetCaption(caption);
    state.window->RepaintArea();
}

void RestoreProgressWindowCaption() {
    RetitleProgressWindow(state.caption);
}
