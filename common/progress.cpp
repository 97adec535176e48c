/*
 * Shows progress in one window shared by all QivProgress objects: construction opens it,
 * destruction closes it and steps move its bar. SetProgressWindow has to supply the window first;
 * while it is null, all of these do nothing. Two stopwatches in the shared state limit how often
 * the bar is repainted and the window raised, however often a loop steps.
 */
#include "common/progress.h"

#include "common/timer.h"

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

struct ProgressState {
    platform::ProgressWindow* window = nullptr;
    Stopwatch repaint;
    Stopwatch toFront;
};

ProgressState state;

}  // namespace

void SetProgressWindow(platform::ProgressWindow* window) {
    // tickLength below is derived from CounterFrequency, so a pending calibration has to run
    // first.
    if (CalibrationPending.load(std::memory_order_acquire))
        CalibrateTimer();
    state.window = window;
    const int64_t now = ReadCounter();
    for (Stopwatch* s : {&state.repaint, &state.toFront}) {
        s->tickLength = 1.0L / CounterFrequency;
        s->Restart(now);
    }
}

QivProgress::QivProgress(const platform::ProgressLayout& layout) {
    if (state.window)
        state.window->Open(layout);
}

QivProgress::QivProgress(platform::Form* owner, int maximum, const std::u16string& caption)
    : QivProgress(platform::ProgressLayout{owner, maximum, caption, nullptr, nullptr, 0}) {}

QivProgress QivProgress::QivProgressPainted(platform::Form* owner, int maximum, platform::ProgressPaintFn paint,
                                            void* paintData, int paintHeight, const std::u16string& caption) {
    return QivProgress(platform::ProgressLayout{owner, maximum, caption, paint, paintData, paintHeight});
}

QivProgress::~QivProgress() {
    if (state.window)
        state.window->Close();
}

void QivProgress::Step(int position) {
    platform::ProgressWindow* w = state.window;
    if (!w)
        return;
    w->SetPosition(position);
    int64_t now = ReadCounter();
    // Restarted only when it fires, so time runs from the last repaint: with steps 30 ms apart,
    // the fourth, at 120 ms, repaints.
    if (state.repaint.Seconds(now) > 0.1L) {
        w->RepaintBar();
        state.repaint.Restart(now);
    }
    w->RepaintArea();
    // Painting may have taken time, so the counter is read afresh.
    now = ReadCounter();
    if (state.toFront.Seconds(now) > 1.0L) {
        w->BringToFront();
        state.toFront.Restart(now);
    }
}

void QivProgress::SetMax(int position, int maximum) {
    if (state.window)
        state.window->SetMaximum(maximum);
    Step(position);
}
