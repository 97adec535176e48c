#pragma once
// The frame loop of the reading view and its calls out of the view.

#include <cstdint>

class QivOptions;
class QivRenderParag;
class ViewChromeHost;
class ViewConfigurationHost;
class ViewSpeechHost;
class ViewWindowHost;
class ScreenLetters;
class ScrollStepper;
class TQivScroll;
class ViewNavigation;
struct PageTime;

namespace platform {
class Bitmap;
}

// What the frame loop does besides stepping: rendering ahead against a deadline, handling the
// pending messages, the short wait and the wait for the next message. The program's are the
// engine's rendering, the user-interface thread's messages, the 1 ms wait on the event nobody
// signals and the blocking wait; tests put recording ones in their place.
struct FrameLoopCalls {
    // True when nothing is left to render.
    bool (*renderAhead)(void* user, QivRenderParag& engine, int64_t deadline);
    void (*processMessages)(void* user);
    void (*waitShort)(void* user);
    void (*waitForMessage)(void* user);
    void* user = nullptr;
    // Called at every pass of the frame loop that shows a text movement, after the frame it
    // showed, while the movement goes on; the program's does nothing.
    void (*movePass)(void* user) = nullptr;
};
FrameLoopCalls ProgramFrameLoopCalls();

// When the steps of automatic scrolling are due (counter ticks): the frame loop keeps them, the
// scroll step engine times the sub-row frames of a step by them.
struct StepTiming {
    int64_t stepPeriod = 1;            // P, never below 1
    int64_t stepBase = 0;              // T: the next step is due at T + P
    int64_t superscrollThreshold = 1;  // steps at least this long show their sub-row frames
};

// The side bars the frame loop keeps up to date (SideBars implements it; tests fake it).
class BarPainter {
public:
    // The navigation bar on the surface, in full or where it changed: the cursor top it drew.
    virtual int32_t PaintNavigationBar(bool full) = 0;
    // The progress bar into target.
    virtual void PaintPageTimeBar(platform::Bitmap& target, bool full) = 0;

protected:
    ~BarPainter() = default;
};

// The text movement the frame loop shows a frame a pass (TextMovement implements it; tests
// fake it).
class MoveFrames {
public:
    // Whether a move is being shown, and its next frame (all of it: toEnd).
    virtual bool Moving() const = 0;
    virtual void StepMove(bool toEnd) = 0;

protected:
    ~MoveFrames() = default;
};

// What the frame loop needs of the view it drives: the repaint (the page painters implement
// it).
class FrameLoopView {
public:
    // Invalidated and not painted since.
    virtual bool ViewInvalidated() const = 0;
    virtual void InvalidateView() = 0;

protected:
    ~FrameLoopView() = default;
};

// The start-up continuation and the frame loop: automatic scrolling timed against the
// performance counter and shown at most a frame a display refresh, page turns when the page's
// time is up, rendering ahead in the time left and the application's messages handled from
// here; the scroll and speed commands. All of it runs on the user-interface thread.
class ScrollingLoop {
public:
    // The start-up, the timer and the library button are the window's, configuration's and
    // chrome's; speech is started and stopped through speech. chrome and speech may be replaced
    // once the main window's parts exist.
    ScrollingLoop(FrameLoopView& view, MoveFrames& moves, BarPainter& bars, ViewWindowHost& window,
                  ViewConfigurationHost& configuration, ViewChromeHost& chrome, ViewSpeechHost& speech,
                  QivRenderParag& engine, QivOptions& options, TQivScroll& surface, ScrollStepper& stepper,
                  ViewNavigation& navigation, PageTime& pageTime, const ScreenLetters& letters, StepTiming& timing,
                  const FrameLoopCalls& loop);
    ScrollingLoop(const ScrollingLoop&) = delete;
    ScrollingLoop& operator=(const ScrollingLoop&) = delete;

    void ConnectChrome(ViewChromeHost& chrome) { chrome_ = &chrome; }
    void ConnectSpeech(ViewSpeechHost& speech) { speech_ = &speech; }

    // The handler of 0x9000: the start-up continuation on the first one, then the frame loop,
    // which returns once the running flag is cleared.
    void StartupAndFrameLoop();
    // The pending messages, then the program's start-up continuation (the main window's).
    void StartupContinuation();
    void FrameLoop();
    // Step 1 of the loop: the message budget, a step period of one second, the times now.
    void BeginFrameLoop();
    // One pass of the loop.
    void FramePass();
    // The close query's part: the loop ends after the pass in progress.
    void EndFrameLoop();

    // Moves the text n rows as n steps. A frame-paced advance is one frame of several rows: it
    // shows no sub-row frames.
    void AdvanceScroll(int n, bool framePaced = false);
    void AdvancePage(bool turn);
    void UpdateStepPeriod();
    // The reading view's part of the settings routine: the step period at constant speed (F
    // over the lines per second, those below 1 counting as 1) or from the screen's letters, and
    // the superscroll threshold; while scrolling, the measured speed is no longer valid.
    void SetSpeedFromSettings();

    void PopMenuScrollChange1Click();
    // The scroll tool button: toggles when its down state differs from the scrolling setting.
    void ScrollClick(bool down);
    void PopMenuConstantVariableSpeed1Click();
    void TimerFpsTick();
    void OnScrollingChanged(bool started);

    bool running = false;
    bool scrolling = false;
    // The display's refresh interval: steps shorter than it are shown a frame a refresh, each
    // frame moving the rows due by then.
    int64_t framePeriod = 1;
    int64_t frameBase = 0;              // when the last frame was due (on the refresh grid)
    int64_t messageBudget = 1;          // B = F / 16
    int64_t lastMessages = 0;           // L: when messages were last processed
    int32_t stepCounter = 0;
    int32_t lateCounter = 0;
    int32_t tickCounter = 0;
    int32_t stepsPerSecond = 0;
    int32_t latePerSecond = 0;
    bool scrolledSinceOpened = false;

private:
    void ScrollModesPass();
    void StepPass(int64_t now);
    void FramePacedPass(int64_t now);
    // The first refresh after the last frame at or after t.
    int64_t FrameDueAt(int64_t t) const;
    int64_t DisplayRefreshTicks() const;
    void PageModesPass();
    void StopSpeechAndPageTime();
    void IdlePass();
    void ProcessMessagesPastBudget();
    // A pass of the frame loop while a move is shown: its next frame, then the messages.
    void MovingPass();

    FrameLoopView& view_;
    MoveFrames& moves_;
    BarPainter& bars_;
    ViewWindowHost& window_;
    ViewConfigurationHost& configuration_;
    ViewChromeHost* chrome_;
    ViewSpeechHost* speech_;
    QivRenderParag& engine_;
    QivOptions& options_;
    TQivScroll& surface_;
    ScrollStepper& stepper_;
    ViewNavigation& navigation_;
    PageTime& pageTime_;
    const ScreenLetters& letters_;
    StepTiming& timing_;
    const FrameLoopCalls& loop_;
};
