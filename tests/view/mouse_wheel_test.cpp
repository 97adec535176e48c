// The mouse and the wheel on the reading surface over the real engine (thirty one-line
// paragraphs of 20 rows, 220 text positions, view 100 x 200 with a navigation bar 12 wide) and
// the speed gauge's buttons on a fake clock.

#include "parts_fixture.h"
#include "view_fixture.h"

#include <QGuiApplication>
#include <QStyleHints>

#include <gtest/gtest.h>

namespace {

using namespace view_fixture;

constexpr Qt::MouseButtons kLeft = Qt::LeftButton;

// The text takes x 0 to 99 and the bar x 100 to 111. With p10 on top, ten lines are visible and
// p(10 + n) begins at row 20 x n, so a page up or down ends at p0 or p20. Paragraphs 0 to 9 hold 6
// positions each and the later ones 8, which puts p10 at position 60 and p23 at 60 + 13 x 8 = 164.
struct MouseRig : ViewRig {
    MouseRig() {
        surface.resize(112, 200);
        surface.navigationBarWidth = surface.barAreaWidth = 12;
        book.engine.GoToPosition(book.ParagraphStart(10), 0);
    }
    // Gives -1 when no line is on the screen, so a check on an empty screen fails instead of
    // reading through null.
    int Top() { return book.engine.firstScreenLine ? book.engine.firstScreenLine->line->owner->number : -1; }
    void Press(int x, int y, Qt::KeyboardModifiers shift = {}) { view.mouse().SurfaceMouseDown(Qt::LeftButton, shift, x, y); }
};

TEST(Mouse, NavigationBarJumpsToANearBookmarkElseProportionally) {
    // A bookmark at position 6 (p1) has its mark at row floor(6 x 197 / 220 + 0.5) = 5.
    const struct {
        int y;
        int top;
    } cases[] = {
        {9, 1},   // 4 rows from the mark: the bookmark
        {1, 1},   // 4 rows above it
        {0, 0},   // 5 rows away: the row's own place, position 0
        {30, 5},  // floor(30 / 197 x 219) = 33: p5
        {500, 29},  // below the bar: its last row, position 219
    };
    // Row 1 shows the bookmark winning: its own place is floor(1 / 197 x 219) = 1, in p0, yet the
    // view goes to p1, where the bookmark is.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.y);
        // Each row gets its own rig, because a jump would change the top the next case starts
        // from.
        MouseRig rig;
        rig.book.engine.bookmarks.AddFoundDuplicate(6, QivWideString(u"b"));
        rig.Press(105, c.y);
        EXPECT_EQ(rig.Top(), c.top);
        EXPECT_EQ(rig.view.navigation().undoPositions.Count(), 0) << "a bar jump keeps no history";
        EXPECT_FALSE(rig.view.mouse().dragging);
    }
    MouseRig beside;
    beside.Press(99, 30);
    EXPECT_EQ(beside.Top(), 10) << "left of the bar";
}

// The bar's scale is 197 rows for a view of 200, so a view of 3 rows leaves it no rows to map onto
// positions. The press still belongs to the bar and must not begin a drag in the text.
TEST(Mouse, NavigationBarOfThreeRowsOrAnEmptyBookDoesNothing) {
    MouseRig low;
    low.book.engine.viewHeight = 3;
    low.Press(105, 1);
    EXPECT_EQ(low.Top(), 10) << "no jump";
    EXPECT_FALSE(low.view.mouse().dragging) << "the press was the bar's";

    // Put together by hand, since MouseRig jumps to paragraph 10 in its constructor and this book
    // has none. The view is declared last, so it is destroyed before the objects it was given.
    render_fixture::EngineBook empty([](text_fixture::TextBuilder&) {});
    QivOptions options;
    FakeHost host;
    TQivScroll surface;
    surface.resize(112, 200);
    surface.navigationBarWidth = surface.barAreaWidth = 12;
    ReadingView view(host.Hosts(), empty.engine, options, surface);
    view.mouse().SurfaceMouseDown(Qt::LeftButton, {}, 105, 50);
    // Control with the left button held is the scrubbing move, which here has no position to go
    // to. Both calls have to return without a first paragraph.
    view.mouse().SurfaceMouseMove(kLeft, Qt::ControlModifier, 105, 80);
    EXPECT_EQ(empty.engine.firstParag, nullptr);
}

TEST(Mouse, PositionModeDragMovesFiveRowsAPixel) {
    MouseRig rig;
    rig.options.QualityPriority = 1;
    rig.options.TextMovement = 0;  // smooth scroll
    rig.options.TextSelection = 1;
    rig.view.frameLoop().running = true;
    rig.Press(50, 100);
    // Taken before the move, because showing a smooth move advances the fake clock.
    const int64_t start = rig.clock.now;
    rig.view.mouse().SurfaceMouseMove(kLeft, {}, 50, 102);
    rig.ShowMove();
    EXPECT_EQ(rig.YOf(10), -10) << "2 pixels down move the text 10 rows up";
    EXPECT_EQ(rig.clock.now - start, 10 * 160) << "over 0.1 s";
    // One pixel back undoes five of the ten rows, leaving the text 5 rows up for the 1 pixel that
    // remains from the press. The clock check below shows that no time went into it.
    rig.view.mouse().SurfaceMouseMove(kLeft, Qt::ShiftModifier, 50, 101);
    EXPECT_EQ(rig.YOf(10), -5) << "with Shift at once";
    EXPECT_EQ(rig.clock.now - start, 10 * 160);
    rig.view.mouse().SurfaceMouseUp(Qt::LeftButton, {}, 50, 101);
    // The left button is still passed as held, so it is the state ended by the release that stops
    // this move, not the buttons argument.
    rig.view.mouse().SurfaceMouseMove(kLeft, {}, 50, 120);
    EXPECT_EQ(rig.YOf(10), -5) << "the drag ended with the release";
}

TEST(Mouse, ControlDragScrubsThroughTheBook) {
    MouseRig rig;
    rig.options.TextSelection = 1;
    rig.Press(50, 100);
    // (220 - 0) / 200 = 1 position a pixel from the press's top position 60.
    rig.view.mouse().SurfaceMouseMove(kLeft, Qt::ControlModifier, 50, 110);
    EXPECT_EQ(rig.Top(), 11) << "position 70";
    // 900 pixels below the press would be position 60 + 900 = 960; the last one, 219, lies in p29.
    rig.view.mouse().SurfaceMouseMove(kLeft, Qt::ControlModifier, 50, 1000);
    EXPECT_EQ(rig.Top(), 29) << "held at the last position";
}

TEST(Mouse, SelectionDraggedAboveItsWordCollapses) {
    MouseRig rig;
    QivRenderParag& e = rig.book.engine;
    rig.Press(5, 105);  // on p15
    ASSERT_NE(e.rangeFirst, nullptr);
    // Kept as a pointer so the checks below can ask for the very same word object, not just a word
    // in the same paragraph.
    QivRenderWordObject* start = e.rangeFirst;
    EXPECT_EQ(start->owner->owner->number, 15);
    rig.view.mouse().SurfaceMouseMove(kLeft, {}, 5, 145);
    EXPECT_EQ(e.rangeLast->owner->owner->number, 17);
    // Row 45 shows p12, before the start. The range shrinks to the word first pressed instead of
    // turning round to cover p12 to p15.
    rig.view.mouse().SurfaceMouseMove(kLeft, {}, 5, 45);
    EXPECT_EQ(e.rangeLast, start);
    EXPECT_EQ(e.rangeFirst, start);

    MouseRig scrolling;
    scrolling.options.Scrolling = 1;
    scrolling.Press(5, 105);
    EXPECT_EQ(scrolling.book.engine.rangeFirst, nullptr) << "no selection while scrolling";
    MouseRig shifted;
    shifted.Press(5, 105, Qt::ShiftModifier);
    EXPECT_EQ(shifted.book.engine.rangeFirst, nullptr);
}

// A drag that selects follows the text a line move brings under the mouse.
TEST(Mouse, SelectionFollowsTheTextMovedUnderTheMouse) {
    MouseRig rig;
    QivRenderParag& e = rig.book.engine;
    rig.Press(5, 105);  // on p15
    // No mouse event is sent from here on: the line move itself has to extend the range to the
    // text now at the last mouse position, row 105.
    rig.view.navigation().LineDown(true);
    EXPECT_EQ(e.rangeFirst->owner->owner->number, 15);
    EXPECT_EQ(e.rangeLast->owner->owner->number, 16) << "p16 is now at row 100";
    rig.view.navigation().LineUp(true);
    // The first line up brings p15 back under the mouse and the second brings p14, which lies
    // before the start, so the end stays on the first word.
    rig.view.navigation().LineUp(true);
    EXPECT_EQ(e.rangeLast, e.rangeFirst) << "never before the start";
}

TEST(Mouse, ClickModes) {
    struct Case {
        int mode;
        Qt::MouseButton button;
        int x;
        int top;
        bool scrolling;
    };
    const Case cases[] = {
        {2, Qt::LeftButton, 20, 0, false},    // page 1: left half pages up
        {2, Qt::LeftButton, 60, 20, false},   // right half down
        {3, Qt::LeftButton, 20, 20, false},   // page 2: any click down
        {3, Qt::RightButton, 20, 0, false},   // its right button up
        {0, Qt::RightButton, 20, 10, false},  // the popup menu's
        {0, Qt::MiddleButton, 20, 10, true},  // starts scrolling
        {4, Qt::LeftButton, 20, 10, true},    // speed drag starts scrolling
        {7, Qt::LeftButton, 20, 10, false},   // a mode from a configuration beyond 4
    };
    // The press is at row 50 throughout, so only the mode, the button and the half of the view
    // that x falls in decide the result.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " button " << int(c.button));
        MouseRig rig;
        rig.options.TextSelection = uint8_t(c.mode);
        rig.view.mouse().SurfaceMouseDown(c.button, {}, c.x, 50);
        EXPECT_EQ(rig.Top(), c.top);
        EXPECT_EQ(rig.view.frameLoop().scrolling, c.scrolling);
    }
}

TEST(Mouse, SpeedDragChangesTheSpeedByTheRows) {
    MouseRig rig;
    rig.options.TextSelection = 4;
    rig.options.LinesPerSec = 50;
    rig.Press(20, 100);
    EXPECT_TRUE(rig.view.mouse().speedDrag);
    // The move carries no buttons: a speed drag goes on after the button is up, until a second
    // press ends it. 30 rows down add 30 to the speed of 50.
    rig.view.mouse().SurfaceMouseMove({}, {}, 20, 130);
    EXPECT_EQ(rig.options.LinesPerSec, 80);
    rig.view.mouse().SurfaceMouseMove({}, {}, 20, -900);
    EXPECT_EQ(rig.options.LinesPerSec, 1) << "held to 1";
    rig.Press(20, 100);
    EXPECT_FALSE(rig.view.mouse().speedDrag);
    EXPECT_FALSE(rig.view.frameLoop().scrolling) << "scrolling follows";
}

TEST(Mouse, ReleaseWithAPendingJumpRecordsTheHistory) {
    MouseRig rig;
    // Set by hand in place of the gesture that leaves a jump waiting; -1 means none is. Unlike a
    // press on the bar, the release stores the old place, so Back1Click can return to p10.
    rig.view.mouse().pendingJump = 164;  // p23
    rig.view.mouse().SurfaceMouseUp(Qt::RightButton, {}, 5, 5);
    EXPECT_EQ(rig.view.mouse().pendingJump, 164) << "only the left button";
    rig.view.mouse().SurfaceMouseUp(Qt::LeftButton, {}, 5, 5);
    EXPECT_EQ(rig.Top(), 23);
    EXPECT_EQ(rig.view.mouse().pendingJump, -1);
    rig.view.navigation().Back1Click();
    EXPECT_EQ(rig.Top(), 10);
}

// ---- the wheel -----------------------------------------------------------------------------------

TEST(Wheel, SpeedSteps) {
    // A negative delta makes the text faster. Mode 2 changes the speed by about a fifth, 10 to 12
    // and back, but by at least one, as in 3 to 4 and 2 to 1. At 450 a fifth more would be 540,
    // over the limit of 500, and the speed stays at 450 instead of going to 500. Mode 3 changes it
    // by one, between 1 and 500.
    const struct {
        int mode;
        int speed, delta, after;
    } cases[] = {
        {2, 450, -120, 450}, {2, 10, -120, 12}, {2, 3, -120, 4}, {2, 12, 120, 10}, {2, 1, 120, 1},
        {2, 2, 120, 1},      {3, 499, -120, 500}, {3, 500, -120, 500}, {3, 7, 120, 6}, {3, 1, 120, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " speed " << c.speed << " delta " << c.delta);
        MouseRig rig;
        rig.options.MouseWheel = uint8_t(c.mode);
        rig.options.LinesPerSec = c.speed;
        // Cleared so that a start equal to the clock's present time can only come from this wheel
        // event.
        rig.view.mouse().fasterFlash.start = rig.view.mouse().slowerFlash.start = 0;
        rig.view.mouse().SurfaceMouseWheel({}, c.delta, 50, 50);
        EXPECT_EQ(rig.options.LinesPerSec, c.after);
        const PageStopwatch& flash = c.delta < 0 ? rig.view.mouse().fasterFlash : rig.view.mouse().slowerFlash;
        EXPECT_EQ(flash.start == rig.clock.now, c.after != c.speed) << "the flash follows a change only";
    }
    MouseRig letters;
    letters.options.ConstantSpeed = 0;
    letters.options.MouseWheel = 2;
    letters.options.CharsPerSec = 10;
    letters.view.mouse().SurfaceMouseWheel({}, -120, 50, 50);
    EXPECT_EQ(letters.options.CharsPerSec, 12) << "letters a second at variable speed";
}

TEST(Wheel, AngleDeltasAddUpToWholeSteps) {
    MouseRig rig;
    rig.options.MouseWheel = 3;
    rig.options.LinesPerSec = 50;
    // Fine-grained wheels send parts of a step, and 120 units make a whole one: the third event
    // reaches 120, and the last two leave 80.
    for (int i = 0; i < 5; ++i) rig.view.mouse().SurfaceMouseWheel({}, -40, 50, 50);
    EXPECT_EQ(rig.options.LinesPerSec, 51) << "200 units: one step, 80 waiting";
    rig.view.mouse().SurfaceMouseWheel({}, 40, 50, 50);
    EXPECT_EQ(rig.options.LinesPerSec, 51) << "turning back starts afresh";
    // The 40 left from the event before plus 360 make 400, three whole steps, so 51 falls to 48.
    // Had the 80 units from the other direction been kept, only 320 would be there, two steps.
    rig.view.mouse().SurfaceMouseWheel({}, 360, 50, 50);
    EXPECT_EQ(rig.options.LinesPerSec, 48);
    rig.options.MouseWheel = 9;  // from a configuration: nothing
    rig.view.mouse().SurfaceMouseWheel({}, 120, 50, 50);
    EXPECT_EQ(rig.options.LinesPerSec, 48);
    EXPECT_EQ(rig.Top(), 10);
}

TEST(Wheel, PagesOverThePanelWithControlOrInPageMode) {
    struct Case {
        int mode;
        bool panel;
        Qt::KeyboardModifiers shift;
        int delta, top;
    };
    // Read from the platform, as the expected top has to follow the setting of the machine running
    // the test; with 3 lines it is p13 or p7.
    const int lines = QGuiApplication::styleHints()->wheelScrollLines();
    const Case cases[] = {
        {0, false, {}, -120, 10 + lines},          // lines by the desktop's setting
        {0, false, {}, 120, 10 - lines},
        {0, true, {}, -120, 20},                   // over the panel: a page
        {0, false, Qt::ControlModifier, 120, 0},  // with Ctrl
        {1, false, {}, -120, 20},
        {2, true, {}, -120, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " panel " << c.panel << " delta " << c.delta);
        MouseRig rig;
        rig.options.MouseWheel = uint8_t(c.mode);
        // The panel is asked for through the host, and it comes before the wheel mode: the last
        // case pages even in mode 2, which otherwise changes the speed.
        rig.host.overInfoPanel = c.panel;
        rig.view.mouse().SurfaceMouseWheel(c.shift, c.delta, 50, 50);
        EXPECT_EQ(rig.Top(), c.top);
    }
}

// ---- the speed gauge's buttons ----------------------------------------------------------------

TEST(Gauge, AHeldButtonRepeatsEveryTickAfterASecond) {
    MouseRig rig;
    rig.options.Scrolling = 1;
    rig.options.LinesPerSec = 50;
    // Nothing paints in this test, so the flag and the two button rectangles that painting would
    // provide are set here.
    rig.view.mouse().gaugeSignsShown = true;
    rig.view.mouse().fasterRect = {40, 1, 52, 13};
    rig.view.mouse().slowerRect = {40, 20, 52, 32};
    rig.view.mouse().PaintBoxToolBarGaugeMouseDown(Qt::LeftButton, {}, 45, 5);
    EXPECT_EQ(rig.options.LinesPerSec, 51) << "+1 at once";
    // The timer takes the cursor from the host, not from the press, so it must be placed over the
    // button for the hold to last.
    rig.host.gaugeCursor = {45, 5};
    for (int tick = 1; tick <= 10; ++tick) {
        rig.clock.now += kFrequency / 5;  // 200 ms
        rig.view.mouse().TimerTimeTimer();
        // The press gives 51, ticks 1 to 4 fall short of a second, and tick 5 is the first repeat:
        // 51 + 5 - 4 = 52, up to 57 at tick 10.
        EXPECT_EQ(rig.options.LinesPerSec, tick < 5 ? 51 : 51 + tick - 4) << "tick " << tick;
    }
    rig.host.gaugeCursor = {45, 16};  // between the buttons
    rig.view.mouse().TimerTimeTimer();
    EXPECT_FALSE(rig.view.mouse().gaugeButtonHeld);
    // Moving onto the other button does not take up the hold again; that needs a new press.
    rig.host.gaugeCursor = {45, 25};
    rig.view.mouse().TimerTimeTimer();
    EXPECT_EQ(rig.options.LinesPerSec, 57) << "no longer held";

    rig.view.mouse().PaintBoxToolBarGaugeMouseDown(Qt::LeftButton, {}, 45, 25);
    EXPECT_EQ(rig.options.LinesPerSec, 56);
    rig.view.mouse().PaintBoxToolBarGaugeMouseUp();
    // Two seconds is well past the delay and the cursor is still over the slower button, so only
    // the release keeps the speed at 56.
    rig.clock.now += 2 * kFrequency;
    rig.view.mouse().TimerTimeTimer();
    EXPECT_EQ(rig.options.LinesPerSec, 56) << "released";
}

TEST(Gauge, APressElsewhereOpensMoveToPercent) {
    MouseRig rig;
    rig.host.percentOk = false;
    // The same point hits the faster button in the test above; here no buttons are shown yet, so
    // the press opens the dialog.
    rig.view.mouse().PaintBoxToolBarGaugeMouseDown(Qt::LeftButton, {}, 45, 5);
    EXPECT_EQ(rig.host.Count("Percent"), 1) << "until the gauge paints its buttons";
    rig.options.Scrolling = 1;
    rig.view.mouse().gaugeSignsShown = true;
    // A hold left over from before, which a press beside the buttons must clear, or the timer
    // could go on changing the speed.
    rig.view.mouse().gaugeButtonHeld = true;
    rig.view.mouse().fasterRect = {40, 1, 52, 13};
    rig.view.mouse().PaintBoxToolBarGaugeMouseDown(Qt::LeftButton, {}, 10, 5);
    EXPECT_EQ(rig.host.Count("Percent"), 2);
    EXPECT_FALSE(rig.view.mouse().gaugeButtonHeld);
}

TEST(Gauge, SpeedCommandsStopAtTheLimits) {
    MouseRig rig;
    rig.options.LinesPerSec = 500;
    rig.view.mouse().PopMenuFasterScrollClick();
    EXPECT_EQ(rig.options.LinesPerSec, 500);
    EXPECT_NE(rig.view.mouse().fasterFlash.start, rig.clock.now) << "no flash at the limit";
    rig.view.mouse().PopMenuSlowerScrollClick();
    EXPECT_EQ(rig.options.LinesPerSec, 499);
    EXPECT_EQ(rig.view.mouse().slowerFlash.start, rig.clock.now);
    rig.options.LinesPerSec = 1;
    rig.view.mouse().PopMenuSlowerScrollClick();
    EXPECT_EQ(rig.options.LinesPerSec, 1);
}

// ---- the mouse alone -----------------------------------------------------------------------------

// With no reading view: the mouse holds the surface's mouse events for its lifetime, a position
// drag is shown as a move of five rows a pixel through the display, and a selection press asks
// the display for a repaint.
TEST(MouseAlone, ShowsDragsAndSelectionsThroughTheDisplay) {
    PartsRig rig;
    {
        // Lives in an inner block so that its destructor has run before the handler checks at the
        // end.
        ViewMouse mouse{rig.display, rig.host, rig.book.engine, rig.options, rig.surface, rig.navigation, rig.loop};
        EXPECT_EQ(rig.surface.OnMouseDown.owner, &mouse);
        EXPECT_EQ(rig.surface.OnMouseWheel.owner, &mouse);

        rig.options.TextSelection = 1;  // the position follows the mouse
        mouse.SurfaceMouseDown(Qt::LeftButton, Qt::NoModifier, 50, 100);
        mouse.SurfaceMouseMove(Qt::LeftButton, Qt::NoModifier, 50, 90);
        EXPECT_EQ(rig.display.calls, (std::vector<std::string>{"move 50 100"}));
        // Ends the position drag, so the press below starts from a clean state in selection mode.
        mouse.SurfaceMouseUp(Qt::LeftButton, Qt::NoModifier, 50, 90);

        // Emptied so that the next comparison sees only what the selection press asks for.
        rig.display.calls.clear();
        rig.options.TextSelection = 0;  // selection
        // The book is at its start here, so row 30 lies in the second line, rows 20 to 39.
        mouse.SurfaceMouseDown(Qt::LeftButton, Qt::NoModifier, 5, 30);
        EXPECT_EQ(rig.display.calls, (std::vector<std::string>{"invalidate"}));
        ASSERT_NE(rig.book.engine.rangeFirst, nullptr);
        EXPECT_EQ(rig.book.engine.rangeFirst->owner, rig.book.LineOf(1)) << "the word under the press";
    }
    // The surface outlives the mouse, and a handler still pointing at it would be called on a
    // destroyed object.
    EXPECT_EQ(rig.surface.OnMouseDown.owner, nullptr) << "a mouse that is gone is not called";
    EXPECT_EQ(rig.surface.OnMouseWheel.code, nullptr);
}

}  // namespace
