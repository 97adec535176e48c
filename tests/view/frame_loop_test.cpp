// The frame loop on a fake counter over the real engine: steps due, made up when late, the
// render deadlines and the waits; page mode's timing; the idle waits that block until a
// message comes; the scroll command and the frame counters.

#include "parts_fixture.h"
#include "view_fixture.h"

#include "platform/forms/form.h"
#include "tests/support/qt_environment.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <chrono>
#include <thread>

namespace {

const auto* environment = testing::AddGlobalTestEnvironment(new testsupport::QtEnvironment);

using namespace view_fixture;

constexpr int64_t P = 1000;

// A rig scrolling at a step period of P from T = now.
struct ScrollingRig : ViewRig {
    ScrollingRig() {
        view.frameLoop().BeginFrameLoop();
        view.frameLoop().scrolling = true;
        view.stepTiming().stepPeriod = P;
        T0 = view.stepTiming().stepBase;
    }
    int64_t T0 = 0;
};

TEST(FrameLoop, DueStepsMadeUpWhenLateAtMostThirtyTwo) {
    struct Case {
        int64_t late;  // now - T, in P / 2
        bool skip;
        int rows;
        int64_t base;  // T afterwards - T before, in P / 2; -1: T = now
        int lateCount;
        bool waits;
    };
    const Case cases[] = {
        {1, false, 0, 0, 0, true},     // 0.5 P: nothing due
        {3, false, 1, 2, 0, true},     // 1.5 P: one step, T + P
        {10, false, 1, 10, 1, true},   // 5 P: late; one row without skipping
        {10, true, 5, 10, 1, true},    //        five rows with skipping
        {80, false, 32, -1, 1, true},  // 40 P: 32 rows, T jumps to now
        {80, true, 32, -1, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.late << "/2 P, skip " << c.skip);
        ScrollingRig rig;
        rig.options.SkipScrollFrames = c.skip;
        const int32_t y = rig.YOf(10);
        rig.clock.now = rig.T0 + c.late * P / 2;
        const int64_t now = rig.clock.now;
        rig.view.frameLoop().FramePass();
        EXPECT_EQ(y - rig.YOf(10), c.rows);
        const int64_t T = c.base < 0 ? now : rig.T0 + c.base * P / 2;
        EXPECT_EQ(rig.view.stepTiming().stepBase, T);
        EXPECT_EQ(rig.view.frameLoop().lateCounter, c.lateCount);
        EXPECT_EQ(rig.view.frameLoop().stepCounter, c.rows);
        ASSERT_EQ(rig.loop.deadlines.size(), 1u);
        EXPECT_EQ(rig.loop.deadlines[0], T + P) << "rendering ahead runs until the next step is due";
        EXPECT_EQ(rig.loop.Count("wait"), c.waits ? 1 : 0);
        EXPECT_EQ(rig.loop.Count("process"), c.rows > 0 ? 2 : 1) << "after the step, and after rendering";
    }
}

// Steps a quarter of the display's refresh: a frame a refresh moves the rows due; a refresh
// that passed without its frame is late, made up as late steps are.
TEST(FrameLoop, StepsFasterThanTheDisplayAreShownAFrameARefresh) {
    constexpr int64_t R = 4 * P / 10, S = P / 10;  // the refresh, the step
    struct Case {
        int64_t late;  // now - T, in S
        bool skip;
        int rows;
        int64_t base;  // T afterwards - T before, in S; -1: T = now
        int lateCount;
        int64_t due;   // the next frame, in S from T before
    };
    const Case cases[] = {
        {3, false, 0, 0, 0, 4},       // before the first refresh: nothing
        {4, false, 4, 4, 0, 8},       // the refresh: the four rows due
        {6, false, 6, 6, 0, 8},       //   passed later: the rows due by now
        {9, false, 4, 9, 1, 12},      // a refresh missed: one frame's rows without skipping
        {9, true, 9, 9, 1, 12},       //                   every row with skipping
        {200, false, 128, -1, 1, -1}, // 50 refreshes: 32 frames' rows, T and the frames start at now
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.late << " steps late, skip " << c.skip);
        ScrollingRig rig;
        rig.view.frameLoop().framePeriod = R;
        rig.view.stepTiming().stepPeriod = S;
        rig.options.SkipScrollFrames = c.skip;
        const int32_t y = rig.YOf(10);
        rig.clock.now = rig.T0 + c.late * S;
        const int64_t now = rig.clock.now;
        rig.view.frameLoop().FramePass();
        EXPECT_EQ(y - rig.YOf(10), c.rows);
        EXPECT_EQ(rig.view.stepTiming().stepBase, c.base < 0 ? now : rig.T0 + c.base * S);
        EXPECT_EQ(rig.view.frameLoop().lateCounter, c.lateCount);
        ASSERT_EQ(rig.loop.deadlines.size(), 1u);
        EXPECT_EQ(rig.loop.deadlines[0], c.due < 0 ? now + R : rig.T0 + c.due * S)
            << "rendering ahead until the next frame";
    }
}

TEST(FrameLoop, NoWaitWhenTheShortestWaitDoesNotFitBeforeTheStep) {
    ScrollingRig rig;
    rig.clock.now = rig.T0 + P - kShortestWait;  // T + P - W: not before it
    rig.view.frameLoop().FramePass();
    EXPECT_EQ(rig.loop.Count("wait"), 0);
    rig.clock.now -= 1;
    rig.loop.events.clear();
    rig.view.frameLoop().FramePass();
    EXPECT_EQ(rig.loop.Count("wait"), 1);
}

TEST(FrameLoop, RenderingOutOfTimeProcessesMessagesOnlyPastTheBudget) {
    ScrollingRig rig;
    rig.loop.finished = false;
    rig.clock.now = rig.T0 + P / 2;
    rig.view.frameLoop().FramePass();  // L + B lies ahead
    EXPECT_EQ(rig.loop.events, (std::vector<std::string>{"render"}));
    const int64_t L = rig.view.frameLoop().lastMessages;
    rig.clock.now = L + kFrequency / 16 + 1;
    rig.loop.events.clear();
    rig.view.frameLoop().FramePass();
    EXPECT_EQ(rig.loop.Count("process"), 2) << "a step came due too";
    EXPECT_EQ(rig.view.frameLoop().lastMessages, rig.clock.now);
    EXPECT_EQ(rig.loop.Count("wait"), 0);
}

TEST(FrameLoop, IdleScrollModeRendersWithinTheBudgetThenBlocks) {
    ViewRig rig;
    rig.view.frameLoop().BeginFrameLoop();
    const int64_t L = rig.view.frameLoop().lastMessages;
    rig.host.speaking = true;
    rig.view.frameLoop().FramePass();
    EXPECT_EQ(rig.loop.deadlines, (std::vector<int64_t>{L + kFrequency / 16}));
    EXPECT_EQ(rig.loop.events, (std::vector<std::string>{"render", "process", "block"}))
        << "nothing to render and not scrolling: no polling";
    EXPECT_EQ(rig.host.Count("StopSpeech"), 1) << "speech stops outside speech mode";
    EXPECT_EQ(rig.view.pageTime().displayTime, 0);
}

TEST(FrameLoop, TheEndOfTheBookStopsScrolling) {
    ScrollingRig rig;
    rig.options.Scrolling = 1;
    rig.book.engine.GoToPosition(rig.book.TextEnd(), 0);
    rig.book.engine.MoveLineTo(rig.book.engine.lastParag->lastLine, -40, true);
    ASSERT_FALSE(rig.book.engine.CanScroll(false));
    rig.clock.now = rig.T0 + P;
    rig.view.frameLoop().FramePass();
    EXPECT_FALSE(rig.view.frameLoop().scrolling);
    EXPECT_EQ(rig.options.Scrolling, 0);
    EXPECT_FALSE(rig.host.ticking);
}

TEST(FrameLoop, CatchUpStepInDirectXWithSuperScrollMovesOneRow) {
    ScrollingRig rig;
    rig.options.QualityPriority = 1;
    rig.options.ScrollMode = 2;
    rig.options.SkipScrollFrames = 1;
    rig.view.stepper().ddrawState = 1;
    rig.book.engine.extraPhases = 1;
    rig.view.stepTiming().superscrollThreshold = 77;
    const int32_t y = rig.YOf(10);
    rig.view.frameLoop().AdvanceScroll(5);
    EXPECT_EQ(y - rig.YOf(10), 1);
    EXPECT_EQ(rig.view.stepTiming().superscrollThreshold, 77) << "restored";
    rig.view.frameLoop().AdvanceScroll(1);
    EXPECT_EQ(y - rig.YOf(10), 2);
    rig.view.stepper().ddrawState = 0;
    rig.view.frameLoop().AdvanceScroll(5);
    EXPECT_EQ(y - rig.YOf(10), 7);
}

TEST(FrameLoop, VariableSpeedRecomputesThePeriodAtEveryStep) {
    ScrollingRig rig;
    rig.options.ConstantSpeed = 0;
    rig.options.CharsPerSec = 40;
    rig.view.frameLoop().AdvanceScroll(1);
    // 10 screen lines of 2 letters plus 2 each over 200 rows, 40 letters a second.
    EXPECT_EQ(rig.view.stepTiming().stepPeriod, kFrequency * 40 / (200 * 40));
}

// ---- page mode -----------------------------------------------------------------------------

TEST(FrameLoop, PageModeTimesThePageOnTheFirstPassAndTurnsPastIt) {
    ScrollingRig rig;
    rig.book.engine.readingMode = QivRenderParag::kPageMode;
    rig.options.LinesPerSec = 100;  // 200 rows: 2 s a page
    rig.view.frameLoop().FramePass();
    EXPECT_EQ(rig.view.pageTime().displayTime, 2.0L);
    EXPECT_EQ(rig.view.pageTime().stopwatch.start, rig.clock.now);
    EXPECT_EQ(rig.view.navigation().undoPositions.Count(), 0);
    EXPECT_EQ(rig.loop.deadlines.back(), rig.view.frameLoop().lastMessages + kFrequency / 16);

    rig.clock.now += 2 * kFrequency - 1;  // just short of the page's time
    rig.view.frameLoop().FramePass();
    EXPECT_EQ(rig.view.navigation().undoPositions.Count(), 0);
    rig.clock.now += 2;
    rig.view.frameLoop().FramePass();
    EXPECT_EQ(rig.view.navigation().undoPositions.Count(), 1);
    EXPECT_EQ(rig.view.pageTime().stopwatch.start, rig.clock.now) << "the turn restarts the page's time";
    rig.view.frameLoop().FramePass();
    EXPECT_EQ(rig.view.navigation().undoPositions.Count(), 1);
    EXPECT_EQ(rig.loop.Count("wait"), 4) << "1 ms polls while pages are timed";
    EXPECT_EQ(rig.loop.Count("block"), 0);
}

TEST(FrameLoop, PageModeStopsAtTheEnd) {
    ScrollingRig rig;
    rig.options.Scrolling = 1;
    rig.book.engine.readingMode = QivRenderParag::kPageMode;
    rig.book.engine.GoToPosition(rig.book.TextEnd(), 0);
    rig.book.engine.MoveLineTo(rig.book.engine.lastParag->lastLine, -40, true);
    rig.view.frameLoop().FramePass();
    EXPECT_FALSE(rig.view.frameLoop().scrolling);
    EXPECT_EQ(rig.view.navigation().undoPositions.Count(), 0);
}

TEST(FrameLoop, PageTimeCountsSpeedsBelowOneAsOne) {
    ScrollingRig rig;
    rig.options.LinesPerSec = 0;
    rig.view.frameLoop().AdvancePage(false);
    EXPECT_EQ(rig.view.pageTime().displayTime, 200.0L);
    rig.options.ConstantSpeed = 0;
    rig.options.CharsPerSec = 0;
    rig.view.frameLoop().AdvancePage(false);
    EXPECT_EQ(rig.view.pageTime().displayTime, 40.0L) << "40 letters at 1 a second";
    rig.options.CharsPerSec = 100;
    rig.view.frameLoop().AdvancePage(false);
    EXPECT_EQ(rig.view.pageTime().displayTime, 0.5L) << "at least CPS / 2 letters";
}

// ---- waiting for messages ------------------------------------------------------------------

// Counts the private messages it is posted.
class Receiver : public platform::Form {
public:
    std::atomic<int> received{0};

protected:
    void OnMessage(unsigned, intptr_t, intptr_t) override { ++received; }
};

// With the program's loop calls: the pass returns once a message comes, and not before.
int64_t BlockedMilliseconds(ViewRig& rig, Receiver& receiver) {
    rig.view.loop = ProgramFrameLoopCalls();
    QApplication::processEvents();
    // The message comes 60 ms after the start, however late the poster's thread runs.
    const auto start = std::chrono::steady_clock::now();
    std::thread poster([&] {
        std::this_thread::sleep_until(start + std::chrono::milliseconds(60));
        receiver.PostMessage(0x9100);
    });
    rig.view.frameLoop().FramePass();
    const auto took = std::chrono::steady_clock::now() - start;
    poster.join();
    QApplication::processEvents();
    return std::chrono::duration_cast<std::chrono::milliseconds>(took).count();
}

TEST(FrameLoop, IdleModeInSpeechBlocksUntilAMessageArrives) {
    ScrollingRig rig;
    rig.book.engine.readingMode = QivRenderParag::kSpeechMode;
    rig.options.SpeechIdle = 1;
    rig.book.engine.allRendered = 1;
    Receiver receiver;
    EXPECT_GE(BlockedMilliseconds(rig, receiver), 50);
    EXPECT_EQ(receiver.received, 1);

    rig.options.SpeechIdle = 0;
    EXPECT_LT(BlockedMilliseconds(rig, receiver), 50) << "without Idle Mode the loop waits 1 ms";
}

TEST(FrameLoop, NotScrollingAndNothingToRenderBlocksUntilAMessageArrives) {
    ViewRig rig;
    rig.view.frameLoop().BeginFrameLoop();
    rig.book.engine.allRendered = 1;
    Receiver receiver;
    EXPECT_GE(BlockedMilliseconds(rig, receiver), 50);
    EXPECT_EQ(receiver.received, 1);
}

// With the program's message processing: whether a jump's page was painted when rendering
// ahead began. Rendering ahead takes up to the message budget; the page must not wait for it.
TEST(FrameLoop, AJumpIsPaintedBeforeRenderingAhead) {
    struct Case {
        const char* name;
        bool shown;
        bool paintedFirst;
    };
    const Case cases[] = {
        {"a shown view", true, true},
        {"a hidden view has no paint to wait for", false, false},
    };
    for (const Case& c : cases) {
        ViewRig rig;
        rig.surface.setVisible(c.shown);
        QApplication::processEvents();
        rig.view.frameLoop().BeginFrameLoop();
        struct Seen {
            ReadingView* view;
            std::vector<bool> invalidAtRender;
        } seen{&rig.view, {}};
        FrameLoopCalls calls = ProgramFrameLoopCalls();
        calls.renderAhead = [](void* self, QivRenderParag&, int64_t) {
            auto* s = static_cast<Seen*>(self);
            s->invalidAtRender.push_back(s->view->painters().viewInvalidated);
            return true;
        };
        calls.waitForMessage = [](void*) {};
        calls.user = &seen;
        rig.view.loop = calls;
        rig.options.QualityPriority = 1;
        rig.options.TextMovement = 1;
        rig.view.movement().MoveText(-20, 0.5);
        ASSERT_TRUE(rig.view.painters().viewInvalidated) << c.name;
        rig.view.frameLoop().FramePass();
        EXPECT_EQ(seen.invalidAtRender, std::vector<bool>{!c.paintedFirst}) << c.name;
        EXPECT_EQ(rig.view.painters().viewInvalidated, !c.shown) << c.name;
    }
}

// ---- commands and counters -----------------------------------------------------------------

TEST(FrameLoop, TimerFpsTickLatchesEveryFifthTick) {
    ViewRig rig;
    rig.view.frameLoop().stepCounter = 37;
    rig.view.frameLoop().lateCounter = 3;
    for (int i = 0; i < 4; ++i) rig.view.frameLoop().TimerFpsTick();
    EXPECT_EQ(rig.view.frameLoop().stepsPerSecond, 0);
    EXPECT_EQ(rig.view.frameLoop().tickCounter, 4);
    rig.view.frameLoop().TimerFpsTick();
    EXPECT_EQ(rig.view.frameLoop().stepsPerSecond, 37);
    EXPECT_EQ(rig.view.frameLoop().latePerSecond, 3);
    EXPECT_EQ(rig.view.frameLoop().tickCounter, 0);
    EXPECT_EQ(rig.view.frameLoop().stepCounter, 0);
    EXPECT_EQ(rig.view.frameLoop().lateCounter, 0);
}

TEST(FrameLoop, StartingScrollingHidesTheLibraryAndStartsTheCountersAfresh) {
    ViewRig rig;
    rig.host.libraryShown = true;
    rig.view.frameLoop().stepCounter = rig.view.frameLoop().lateCounter = rig.view.frameLoop().stepsPerSecond = rig.view.frameLoop().latePerSecond = 9;
    rig.view.stepper().superScrollOffset = 2;
    rig.view.stepper().surfaceValid[1] = 1;
    rig.view.frameLoop().ScrollClick(true);
    EXPECT_TRUE(rig.view.frameLoop().scrolling);
    EXPECT_EQ(rig.options.Scrolling, 1);
    EXPECT_TRUE(rig.view.frameLoop().scrolledSinceOpened);
    EXPECT_TRUE(rig.host.ticking);
    EXPECT_EQ(rig.host.calls, (std::vector<std::string>{"HideLibrary"}));
    EXPECT_EQ(rig.view.navigation().undoPositions.Count(), 1) << "the place left is in the history";
    EXPECT_EQ(rig.view.stepTiming().stepBase, rig.clock.now);
    EXPECT_EQ(rig.view.frameLoop().stepCounter + rig.view.frameLoop().lateCounter + rig.view.frameLoop().stepsPerSecond + rig.view.frameLoop().latePerSecond, 0);
    EXPECT_EQ(rig.view.stepper().superScrollOffset, 0);
    EXPECT_EQ(rig.view.stepper().surfaceValid[1], 0);

    rig.view.frameLoop().ScrollClick(true);
    EXPECT_TRUE(rig.view.frameLoop().scrolling) << "the button's state equals the setting: nothing";
    rig.view.frameLoop().PopMenuScrollChange1Click();
    EXPECT_FALSE(rig.view.frameLoop().scrolling);
    EXPECT_FALSE(rig.host.ticking);
    EXPECT_EQ(rig.view.navigation().undoPositions.Count(), 1);
}

TEST(FrameLoop, ScrollingStartedStartsSpeechInSpeechModeElseDropsTheSelection) {
    ViewRig rig;
    QivRenderParag& e = rig.book.engine;
    e.rangeFirst = e.rangeLast = rig.book.LineOf(2)->firstWord;
    rig.view.frameLoop().OnScrollingChanged(false);
    EXPECT_NE(e.rangeFirst, nullptr);
    rig.view.frameLoop().OnScrollingChanged(true);
    EXPECT_EQ(e.rangeFirst, nullptr);
    EXPECT_EQ(e.rangeLast, nullptr);
    e.readingMode = QivRenderParag::kSpeechMode;
    rig.view.frameLoop().OnScrollingChanged(true);
    EXPECT_EQ(rig.host.Count("StartSpeech"), 1);
    rig.view.frameLoop().OnScrollingChanged(true);
    EXPECT_EQ(rig.host.Count("StartSpeech"), 1) << "speech runs already";
}

TEST(FrameLoop, QualitySpeedCommandTogglesThePriority) {
    ViewRig rig;
    rig.options.QualityPriority = 1;
    rig.view.frameLoop().PopMenuConstantVariableSpeed1Click();
    EXPECT_EQ(rig.options.QualityPriority, 0);
    rig.view.frameLoop().PopMenuConstantVariableSpeed1Click();
    EXPECT_EQ(rig.options.QualityPriority, 1);
}

TEST(FrameLoop, AfterStartUpTheStepIsOneSecondUntilTheSettingsSayElse) {
    ViewRig rig;
    rig.view.frameLoop().BeginFrameLoop();
    EXPECT_EQ(rig.view.stepTiming().stepPeriod, kFrequency);
    EXPECT_TRUE(rig.view.frameLoop().running);
    rig.options.LinesPerSec = 50;
    rig.options.MaxScrollSpeed = 40;
    rig.view.frameLoop().SetSpeedFromSettings();
    EXPECT_EQ(rig.view.stepTiming().stepPeriod, kFrequency / 50);
    EXPECT_EQ(rig.view.stepTiming().superscrollThreshold, kFrequency / 40);
    rig.options.LinesPerSec = 0;
    rig.options.MaxScrollSpeed = -3;
    rig.view.frameLoop().SetSpeedFromSettings();
    EXPECT_EQ(rig.view.stepTiming().stepPeriod, kFrequency) << "below 1 line a second counts as 1";
    EXPECT_EQ(rig.view.stepTiming().superscrollThreshold, kFrequency);
    rig.view.frameLoop().EndFrameLoop();
    EXPECT_FALSE(rig.view.frameLoop().running);
}

// ---- the frame loop alone ----------------------------------------------------------------------

// With no reading view: while the view shows a move, a pass asks it for the next frame, runs
// the move's pass and handles the messages, and the overdue steps wait; once the move has
// ended the next pass makes them up through the step engine.
TEST(FrameLoopAlone, AMoveShownHoldsTheDueStepsBack) {
    PartsRig rig;
    rig.options.ConstantSpeed = 1;
    rig.options.QualityPriority = 1;

    rig.loop.BeginFrameLoop();
    rig.loop.scrolling = true;
    rig.steps.stepPeriod = P;
    rig.clock.now += 3 * P;  // three steps due
    rig.loopView.frames = 2;
    const int32_t top = rig.book.engine.firstParag->firstLine->y;
    rig.loop.FramePass();
    EXPECT_EQ(rig.loopView.calls, (std::vector<std::string>{"frame"}));
    EXPECT_EQ(rig.recorder.events, (std::vector<std::string>{"move", "process", "wait"}));
    rig.loop.FramePass();
    EXPECT_EQ(rig.loopView.calls, (std::vector<std::string>{"frame", "frame"}));
    EXPECT_EQ(rig.recorder.Count("move"), 1) << "the move has ended: no pass of it";
    EXPECT_TRUE(rig.painter.calls.empty());
    EXPECT_EQ(rig.book.engine.firstParag->firstLine->y, top) << "nothing stepped while the move was shown";
    rig.loop.FramePass();
    EXPECT_EQ(rig.book.engine.firstParag->firstLine->y, top - 1) << "late steps are made up as one row";
    EXPECT_EQ(rig.painter.calls, (std::vector<std::string>{"surface"})) << "through the step engine";
    EXPECT_EQ(rig.loop.lateCounter, 1);
}

}  // namespace
