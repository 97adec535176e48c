// The start-up continuation and the frame loop: automatic scrolling timed against the
// performance counter and shown at most a frame a display refresh, rendering ahead in the time
// left before the next step, and the application's messages handled from here.

#include "view/frame_loop.h"

#include "book/options.h"
#include "book/render_parag.h"
#include "common/threads/timer.h"
#include "view/page_time.h"
#include "view/reading_view_host.h"
#include "view/screen_letters.h"
#include "view/scroll_step.h"
#include "view/scroll_surface.h"
#include "view/view_navigation.h"

#include <QScreen>

#include <algorithm>
#include <cstdint>

namespace {

constexpr int kMaxCatchUpSteps = 32;
constexpr int kTicksPerLatch = 5;  // the timer ticks 5 times a second

// Steps longer than this (about 36 years) are not told apart: the loop adds two periods to a
// counter value, which must not overflow.
constexpr int64_t kMaxStepPeriod = int64_t(1) << 60;

int64_t HeldPeriod(long double period) {
    if (!(period >= 1))
        return 1;
    if (period >= (long double)kMaxStepPeriod)
        return kMaxStepPeriod;
    return int64_t(period);
}

}  // namespace

ScrollingLoop::ScrollingLoop(FrameLoopView& view, MoveFrames& moves, BarPainter& bars, ViewWindowHost& window,
                             ViewConfigurationHost& configuration, ViewChromeHost& chrome, ViewSpeechHost& speech,
                             QivRenderParag& engine, QivOptions& options, TQivScroll& surface,
                             ScrollStepper& stepper, ViewNavigation& navigation, PageTime& pageTime,
                             const ScreenLetters& letters, StepTiming& timing, const FrameLoopCalls& loop)
    : view_(view), moves_(moves), bars_(bars), window_(window), configuration_(configuration),
      chrome_(&chrome), speech_(&speech), engine_(engine), options_(options), surface_(surface),
      stepper_(stepper), navigation_(navigation), pageTime_(pageTime), letters_(letters), timing_(timing),
      loop_(loop) {}

void ScrollingLoop::StartupAndFrameLoop() {
    const bool first = window_.IsFirstShowing();
    if (first)
        StartupContinuation();
    BeginFrameLoop();
    if (first) {
        // Freeing the loaded configuration waits until the first pass has shown the book.
        FramePass();
        configuration_.DropOldConfigurationTree();
    }
    while (running)
        FramePass();
}

void ScrollingLoop::StartupContinuation() {
    loop_.processMessages(loop_.user);
    window_.ContinueStartup();
}

void ScrollingLoop::FrameLoop() {
    BeginFrameLoop();
    while (running)
        FramePass();
}

void ScrollingLoop::BeginFrameLoop() {
    CalibrateTimer();
    messageBudget = CounterFrequency / 16;
    timing_.stepPeriod = std::max<int64_t>(CounterFrequency, 1);
    lateCounter = 0;
    framePeriod = DisplayRefreshTicks();
    lastMessages = timing_.stepBase = frameBase = ReadCounter();
    running = true;
}

void ScrollingLoop::EndFrameLoop() {
    scrolling = false;
    running = false;
}

void ScrollingLoop::FramePass() {
    if (surface_.navigationBarWidth > 0)
        bars_.PaintNavigationBar(false);
    if (moves_.Moving()) {
        MovingPass();
        return;
    }
    const uint8_t mode = engine_.readingMode;
    if (mode == QivRenderParag::kScrollMode || mode == QivRenderParag::kWaveMode)
        ScrollModesPass();
    else
        PageModesPass();
}

// While a move is shown the text moves by the move alone: automatic scrolling and page turns
// wait (a late step is made up afterwards as ever), and between the frames the messages are
// handled and the thread sleeps in short waits.
void ScrollingLoop::MovingPass() {
    moves_.StepMove(false);
    if (moves_.Moving() && loop_.movePass)
        loop_.movePass(loop_.user);
    loop_.processMessages(loop_.user);
    lastMessages = ReadCounter();
    if (moves_.Moving())
        loop_.waitShort(loop_.user);
}

// Scroll and wave modes: due steps, made up when late (at most 32), then rendering ahead until
// the next step is due. Steps faster than the display refreshes are shown a frame a refresh.
void ScrollingLoop::ScrollModesPass() {
    StopSpeechAndPageTime();
    if (!scrolling) {
        IdlePass();
        return;
    }
    int64_t now = ReadCounter();
    if (timing_.stepPeriod < framePeriod)
        FramePacedPass(now);
    else
        StepPass(now);
    // The step may have changed the period (variable speed) or stopped the scrolling.
    const int64_t next = timing_.stepBase + timing_.stepPeriod;
    const int64_t due = timing_.stepPeriod < framePeriod ? FrameDueAt(next) : next;
    if (loop_.renderAhead(loop_.user, engine_, due)) {
        loop_.processMessages(loop_.user);
        lastMessages = now = ReadCounter();
        if (now < due - ShortestWait)
            loop_.waitShort(loop_.user);
    } else {
        ProcessMessagesPastBudget();
    }
}

// A step a pass: one row, or when late the rows due (one without skipping).
void ScrollingLoop::StepPass(int64_t now) {
    const int64_t P = timing_.stepPeriod;
    if (timing_.stepBase + P <= now) {
        frameBase = now;
        if (timing_.stepBase + 2 * P <= now) {
            ++lateCounter;
            const int64_t k = (now - timing_.stepBase) / P;
            if (k >= kMaxCatchUpSteps) {
                timing_.stepBase = now;
                AdvanceScroll(kMaxCatchUpSteps);
            } else {
                timing_.stepBase += k * P;
                AdvanceScroll(options_.SkipScrollFrames ? int(k) : 1);
            }
        } else {
            timing_.stepBase += P;
            AdvanceScroll(1);
        }
    }
}

// A frame a refresh, moving every row due by now: the text keeps its speed and the window gets
// one whole-frame copy a refresh however many rows pass. A refresh that went by without its
// frame is late, as a step is: the rows of the frames missed are made up with skipping (the
// rows of one frame without), and from 32 late frames on the schedule starts over.
void ScrollingLoop::FramePacedPass(int64_t now) {
    const int64_t P = timing_.stepPeriod, F = framePeriod;
    if (now < timing_.stepBase + P)
        return;
    const int64_t due = FrameDueAt(timing_.stepBase + P);
    if (now < due)
        return;
    const int64_t frames = 1 + (now - due) / F;
    const int64_t rowsDue = (now - timing_.stepBase) / P;
    auto rowsBy = [&](int64_t t) { return (t - timing_.stepBase) / P; };
    int64_t rows = rowsDue;
    if (frames >= 2)
        ++lateCounter;
    if (frames >= kMaxCatchUpSteps) {
        rows = rowsBy(due + (kMaxCatchUpSteps - 1) * F);
        timing_.stepBase = frameBase = now;
    } else {
        if (frames >= 2 && !options_.SkipScrollFrames)
            rows = rowsBy(due);
        timing_.stepBase += rowsDue * P;
        frameBase = due + (frames - 1) * F;
    }
    AdvanceScroll(int(std::min<int64_t>(rows, INT32_MAX)), true);
}

int64_t ScrollingLoop::FrameDueAt(int64_t t) const {
    const int64_t F = framePeriod;
    return t <= frameBase ? frameBase + F : frameBase + (t - frameBase + F - 1) / F * F;
}

int64_t ScrollingLoop::DisplayRefreshTicks() const {
    const QScreen* screen = surface_.screen();
    const double hz = screen && screen->refreshRate() >= 1 ? screen->refreshRate() : 60.0;
    return std::max<int64_t>(int64_t(double(CounterFrequency) / hz), 1);
}

// Page-down and speech modes: the page turns when its time is up; the speech engine's events
// move the text in speech mode.
void ScrollingLoop::PageModesPass() {
    const bool speech = engine_.readingMode == QivRenderParag::kSpeechMode;
    const int64_t deadline = lastMessages + messageBudget;
    if (!scrolling) {
        StopSpeechAndPageTime();
        loop_.processMessages(loop_.user);
        IdlePass();
        return;
    }
    if (!speech) {
        if (!(pageTime_.displayTime > 0)) {
            bars_.PaintPageTimeBar(surface_.Pixels(), false);
            AdvancePage(false);
        }
        if (pageTime_.Shown() > pageTime_.displayTime) {
            bars_.PaintPageTimeBar(surface_.Pixels(), false);
            AdvancePage(true);
        }
    }
    if (loop_.renderAhead(loop_.user, engine_, deadline)) {
        bars_.PaintPageTimeBar(surface_.Pixels(), false);
        loop_.processMessages(loop_.user);
        lastMessages = ReadCounter();
        if (speech && options_.SpeechIdle && !moves_.Moving())
            loop_.waitForMessage(loop_.user);
        else
            loop_.waitShort(loop_.user);
    } else {
        bars_.PaintPageTimeBar(surface_.Pixels(), false);
        ProcessMessagesPastBudget();
    }
}

void ScrollingLoop::StopSpeechAndPageTime() {
    if (speech_->IsSpeechRunning())
        speech_->StopSpeech();
    pageTime_.displayTime = 0;
}

// Not scrolling: rendering ahead within the message budget; with nothing left to render the loop
// sleeps until the next message rather than polling. A view invalidated since its last paint
// (a jump, a page turned by a key) is painted first: the page asked for does not wait for the
// rendering of the pages around it, which takes up to the whole budget.
void ScrollingLoop::IdlePass() {
    if (view_.ViewInvalidated() && surface_.isVisible()) {
        loop_.processMessages(loop_.user);
        lastMessages = ReadCounter();
    }
    if (loop_.renderAhead(loop_.user, engine_, lastMessages + messageBudget)) {
        loop_.processMessages(loop_.user);
        lastMessages = ReadCounter();
        // A command among the messages may have begun a move: its frames cannot wait.
        if (!moves_.Moving())
            loop_.waitForMessage(loop_.user);
    } else {
        ProcessMessagesPastBudget();
    }
}

// Rendering ran out of time: messages wait at most the budget.
void ScrollingLoop::ProcessMessagesPastBudget() {
    if (ReadCounter() > lastMessages + messageBudget) {
        loop_.processMessages(loop_.user);
        lastMessages = ReadCounter();
    }
}

void ScrollingLoop::AdvanceScroll(int n, bool framePaced) {
    stepCounter += n;
    if (!engine_.CanScroll(false)) {
        if (scrolling)
            PopMenuScrollChange1Click();
        return;
    }
    if (!options_.ConstantSpeed)
        UpdateStepPeriod();
    const uint8_t scrollMode = options_.GetScrollMode();
    if (framePaced) {
        stepper_.ScrollStep(-n, 0, true, false, {});
    } else if (!engine_.bookPageLayout && (scrollMode == 2 || scrollMode == 3) && stepper_.ddrawState > 0 &&
               engine_.extraPhases > 0 && n != 1) {
        // A catch-up step shows no sub-row frames.
        const int64_t threshold = timing_.superscrollThreshold;
        timing_.superscrollThreshold = timing_.stepPeriod + 1;
        stepper_.ScrollStep(-1, 0, true, true, {});
        timing_.superscrollThreshold = threshold;
    } else {
        stepper_.ScrollStep(-n, 0, true, true, {});
    }
    loop_.processMessages(loop_.user);
}

void ScrollingLoop::AdvancePage(bool turn) {
    if (!engine_.CanScroll(false)) {
        if (scrolling)
            PopMenuScrollChange1Click();
        return;
    }
    if (turn) {
        navigation_.PageDown(true);
        loop_.processMessages(loop_.user);
    } else {
        pageTime_.Restart();
    }
    if (options_.ConstantSpeed) {
        pageTime_.displayTime = (long double)engine_.viewHeight / std::max(options_.LinesPerSec, 1);
        return;
    }
    int64_t letters = letters_.CountScreenLetters(nullptr);
    if (letters <= 0)
        letters = letters_.LettersAcrossHalf();
    letters = std::max<int64_t>(letters, options_.CharsPerSec >> 1);
    // Below 1 character a second a page would never turn (or divide by zero).
    pageTime_.displayTime = (long double)letters / std::max(options_.CharsPerSec, 1);
}

// ---- commands ------------------------------------------------------------------------------

void ScrollingLoop::PopMenuScrollChange1Click() {
    options_.SetScrolling(options_.Scrolling ? 0 : 1);
    const bool on = options_.Scrolling != 0;
    if (on && chrome_->IsLibraryShown()) {
        navigation_.PushUndoPosition(true);
        chrome_->HideLibrary();
    }
    if (on)
        scrolledSinceOpened = true;
    scrolling = on;
    window_.SetTimerTicking(on);
    lateCounter = latePerSecond = stepsPerSecond = stepCounter = 0;
    framePeriod = DisplayRefreshTicks();
    timing_.stepBase = frameBase = ReadCounter();
    if (stepper_.superScrollOffset != 0) {
        stepper_.superScrollOffset = 0;
        stepper_.InvalidateSurfaces();
    }
    view_.InvalidateView();
}

void ScrollingLoop::ScrollClick(bool down) {
    if (down != (options_.Scrolling != 0))
        PopMenuScrollChange1Click();
}

void ScrollingLoop::PopMenuConstantVariableSpeed1Click() {
    options_.SetQualityPriority(options_.QualityPriority ? 0 : 1);
}

void ScrollingLoop::TimerFpsTick() {
    if (++tickCounter < kTicksPerLatch)
        return;
    stepsPerSecond = stepCounter;
    latePerSecond = lateCounter;
    tickCounter = stepCounter = lateCounter = 0;
}

void ScrollingLoop::OnScrollingChanged(bool started) {
    engine_.speed.Clear();
    if (!started)
        return;
    if (engine_.readingMode == QivRenderParag::kSpeechMode && !speech_->IsSpeechRunning()) {
        speech_->StartSpeech();
    } else {
        engine_.rangeFirst = nullptr;
        engine_.rangeLast = nullptr;
    }
}

// One pixel row a step, so that the screen's letters pass in letters / CPS seconds.
void ScrollingLoop::UpdateStepPeriod() {
    int32_t covered = 0;
    int64_t letters = letters_.CountScreenLetters(&covered);
    if (letters <= 0 || covered <= 0)
        letters = letters_.LettersAcrossHalf();
    const int64_t cps = options_.CharsPerSec;
    letters = std::max(letters, std::max<int64_t>(cps >> 1, 1));
    // At least one row: a zero letter height with nothing on the screen divided by zero.
    int64_t rows = std::max<int64_t>({covered, letters_.letterHeight, 1});
    if (cps > 0)
        rows *= cps;
    CalibrateTimer();
    timing_.stepPeriod = HeldPeriod((long double)CounterFrequency * (long double)letters / (long double)rows);
}

void ScrollingLoop::SetSpeedFromSettings() {
    CalibrateTimer();
    const int64_t F = std::max<int64_t>(CounterFrequency, 1);
    if (options_.ConstantSpeed)
        timing_.stepPeriod = std::max<int64_t>(F / std::max(options_.LinesPerSec, 1), 1);
    else
        UpdateStepPeriod();
    timing_.superscrollThreshold = std::max<int64_t>(F / std::max(options_.MaxScrollSpeed, 1), 1);
    // A speed measured before scrolling started no longer describes the reader.
    if (options_.Scrolling)
        navigation_.measuredSpeedValid = false;
}
