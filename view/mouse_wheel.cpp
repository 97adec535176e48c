/*
 * Turns mouse input on the reading surface and the speed gauge into selection, scrolling, page
 * turns, jumps and speed changes. The constructor hooks static forwarders into the surface, and
 * the options choose what a click or a wheel notch does. A left press records the mouse point and
 * the book position; moves work from these until the release ends the drag. Speed changes from the
 * wheel, the menu and the gauge buttons meet in ChangeSpeedTo, which keeps the limits, while speed
 * dragging clamps the value itself.
 */
#include "view/mouse_wheel.h"

#include "book/options.h"
#include "book/render_parag.h"
#include "common/threads/timer.h"
#include "view/frame_loop.h"
#include "view/reading_view_host.h"
#include "view/scroll_surface.h"
#include "view/side_bars.h"
#include "view/text_shift.h"
#include "view/view_navigation.h"

#include <QGuiApplication>
#include <QStyleHints>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kWheelStep = 120;  // angle delta of one notch
constexpr int32_t kMinSpeed = 1;
constexpr int32_t kMaxSpeed = 500;
constexpr int32_t kDragRowsPerPixel = 5;
constexpr double kDragSeconds = 0.1;
constexpr int32_t kBookmarkReach = 4;     // pixels from a bookmark's mark that still pick it
constexpr int64_t kRepeatAfterSeconds = 1;  // a gauge button held this long repeats

// These numbers are compared directly with the option values, so they must not be renumbered. The
// same holds for the wheel modes.
enum ClickMode { kClickSelection = 0, kClickPosition = 1, kClickPage1 = 2, kClickPage2 = 3, kClickSpeed = 4 };
enum WheelMode { kWheelPosition = 0, kWheelPage = 1, kWheelSpeed = 2, kWheelSpeedFine = 3 };

// The right and bottom edges lie outside, so a point on the border of two touching rectangles
// belongs to only one.
bool Inside(const platform::Rect& r, int x, int y) {
    return r.left <= x && x < r.right && r.top <= y && y < r.bottom;
}

void ForwardMouseDown(void* mouse, TQivScroll*, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) {
    static_cast<ViewMouse*>(mouse)->SurfaceMouseDown(button, shift, x, y);
}
void ForwardMouseMove(void* mouse, TQivScroll*, Qt::MouseButton buttons, Qt::KeyboardModifiers shift, int x, int y) {
    // The surface hands over the held buttons as one enum value that may combine several; the
    // conversion makes it a flag set again.
    static_cast<ViewMouse*>(mouse)->SurfaceMouseMove(Qt::MouseButtons::fromInt(int(buttons)), shift, x, y);
}
void ForwardMouseUp(void* mouse, TQivScroll*, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) {
    static_cast<ViewMouse*>(mouse)->SurfaceMouseUp(button, shift, x, y);
}
void ForwardWheel(void* mouse, TQivScroll*, Qt::KeyboardModifiers shift, int delta, int x, int y) {
    static_cast<ViewMouse*>(mouse)->SurfaceMouseWheel(shift, delta, x, y);
}

}  // namespace

ViewMouse::ViewMouse(NavigationDisplay& display, ViewChromeHost& chrome, QivRenderParag& engine, QivOptions& options,
                     TQivScroll& surface, ViewNavigation& navigation, ScrollingLoop& loop)
    : display_(display),
      chrome_(&chrome),
      engine_(engine),
      options_(options),
      surface_(surface),
      navigation_(navigation),
      loop_(loop) {
    // The surface keeps the address of this object, so it must not move while connected and must
    // be destroyed before the surface.
    surface_.OnMouseDown = {&ForwardMouseDown, this};
    surface_.OnMouseMove = {&ForwardMouseMove, this};
    surface_.OnMouseUp = {&ForwardMouseUp, this};
    surface_.OnMouseWheel = {&ForwardWheel, this};
}

ViewMouse::~ViewMouse() {
    surface_.OnMouseDown = surface_.OnMouseMove = surface_.OnMouseUp = {};
    surface_.OnMouseWheel = {};
}

platform::Rect ViewMouse::DrawingArea() const {
    return surface_.DrawingArea(engine_.viewWidth, engine_.viewHeight);
}

// ---- selection -----------------------------------------------------------------------------------

QivRenderWordObject* ViewMouse::WordOnLine(const QivRenderLineObject* line, int x) const {
    // Word positions are in layout units, factor of them to a pixel: with a factor of 8, pixel 10
    // becomes 80. The last word starting at or before that point is taken, so a click in a gap
    // picks the word on its left. Left of all words the first one is taken; a line without words
    // gives null.
    const int64_t sx = int64_t(x) * std::max(engine_.factor, 1);
    QivRenderWordObject* found = nullptr;
    for (QivRenderWordObject* w = line->firstWord; w; w = w->next)
        if (w->x <= sx)
            found = w;
    return found ? found : line->firstWord;
}

// Finds the word under a surface point, or null between and outside the lines. In the scrolling
// layout fromBottom decides which line wins where two overlap: the lower one when true, the upper
// one when false. The page layout ignores it.
QivRenderWordObject* ViewMouse::WordAt(int x, int y, bool fromBottom) const {
    if (engine_.bookPageLayout) {
        // The text width is in layout units too and is brought to pixels before it is compared
        // with x.
        const int32_t width = engine_.textWidth / std::max(engine_.factor, 1);
        for (QivRenderScreenLine* s = engine_.firstScreenLine; s; s = s->next) {
            if (!s->column || s->columnY < 0)
                continue;
            const int64_t y = int64_t(s->column->ScaledTopValue) + s->columnY;  // y is inside the column
            const int64_t top = y + s->line->contentTop;
            const int64_t bottom = y + s->line->contentBottom;
            if (s->columnX <= x && x < int64_t(s->columnX) + width && top <= y && y < bottom)
                return WordOnLine(s->line, x - s->columnX);
        }
        return nullptr;
    }
    if (fromBottom) {
        for (QivRenderScreenLine* s = engine_.lastScreenLine; s; s = s->previous)
            if (s->line->ContentTopY() <= y && y < s->line->ContentBottomY())
                return WordOnLine(s->line, x);
        return nullptr;
    }
    for (QivRenderScreenLine* s = engine_.firstScreenLine; s; s = s->next) {
        // The lines run downwards, so once one starts below the point no later line can hold it.
        if (s->line->ContentTopY() > y)
            break;
        if (y < s->line->ContentBottomY())
            return WordOnLine(s->line, x);
    }
    return nullptr;
}

// Keeps the selection's end from lying before its start. On the same line it walks right from the
// end: with the start at word 5 and the end at word 3 it meets the start and returns word 5. On
// different lines the line's y decides. Dragging backwards thus leaves only the start word
// selected.
QivRenderWordObject* ViewMouse::SelectionEndNotBefore(QivRenderWordObject* end) const {
    QivRenderWordObject* start = engine_.rangeFirst;
    if (!start || !end)
        return end;
    const QivRenderLineObject* startLine = start->owner;
    const QivRenderLineObject* endLine = end->owner;
    if (endLine == startLine) {
        for (QivRenderWordObject* w = end->next; w; w = w->next)
            if (w == start)
                return start;  // the end lies left of the start
        return end;
    }
    return endLine->y < startLine->y ? start : end;
}

// Sets the selection's end again from the stored mouse point, without a new mouse event. It walks
// up from the last screen line.
void ViewMouse::FollowDragSelection() {
    if (!dragging || !engine_.rangeFirst || !engine_.lastScreenLine)
        return;
    const int64_t y = lastMouseY;
    for (QivRenderLineObject* line = engine_.lastScreenLine->line; line; line = PreviousLineInText(line)) {
        // This line already ends above the point, and those before it lie higher still, so the
        // point is in a gap and the selection stays as it is.
        if (line->ContentBottomY() <= y)
            return;
        if (y < line->ContentTopY())
            continue;
        QivRenderWordObject* end = WordOnLine(line, lastMouseX);
        if (!end)
            return;
        engine_.rangeLast = SelectionEndNotBefore(end);
        display_.InvalidateView();
        return;
    }
}

// ---- the surface's mouse ---------------------------------------------------------------------

void ViewMouse::SurfaceMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) {
    const int mode = options_.TextSelection;
    if (button == Qt::MiddleButton) {
        loop_.PopMenuScrollChange1Click();
        return;
    }
    if (button == Qt::RightButton) {
        if (mode == kClickPage2)
            navigation_.PageUp(true);
        return;
    }
    if (button != Qt::LeftButton)
        return;
    // A left press drops the old selection first, whatever the click mode is and even if the press
    // lands on the navigation bar.
    if (engine_.rangeFirst || engine_.rangeLast) {
        engine_.rangeFirst = engine_.rangeLast = nullptr;
        display_.InvalidateView();
    }
    lastMouseY = y;
    lastMouseX = x;
    uint64_t position = 0;
    int32_t offset = 0;
    // The position at the press is the reference for scrubbing with Ctrl, so it is stored before
    // anything can move the text.
    engine_.GetViewPosition(position, offset);
    dragAnchorPosition = int64_t(position);
    dragAnchorOffset = offset;
    // The bar comes before the click modes, so a press on it starts no drag and turns no page.
    if (NavigationBarClick(x, y))
        return;
    if (mode == kClickSpeed) {
        speedDrag = !speedDrag;
        // Scrolling is switched only when it differs from the new drag state. If the text already
        // scrolls when speed dragging is turned on, it simply goes on.
        if (speedDrag != (options_.Scrolling != 0))
            loop_.PopMenuScrollChange1Click();
    } else if (mode == kClickSelection || mode == kClickPosition) {
        const bool plain = !(shift & (Qt::ShiftModifier | Qt::ControlModifier));
        // Selecting needs standing text and a press without Shift or Ctrl. With those keys the
        // drag still starts, because the move handler uses them for scrubbing and for moving the
        // text.
        if (engine_.firstScreenLine && mode == kClickSelection && !options_.Scrolling && plain && !selectionLock) {
            selectionX = x;
            selectionY = y;
            if (QivRenderWordObject* word = WordAt(x, y, false)) {
                engine_.rangeFirst = engine_.rangeLast = word;
                display_.InvalidateView();
            }
        }
        dragging = true;
    } else if (mode == kClickPage1) {
        // The left half turns back. In an area 801 wide, x = 400 gives 800 and turns back, while
        // 401 gives 802 and turns forward.
        if (int64_t(x) * 2 < DrawingArea().Width())
            navigation_.PageUp(true);
        else
            navigation_.PageDown(true);
    } else if (mode == kClickPage2) {
        navigation_.PageDown(true);
    }
}

// The text may move when some of it is or comes into view.
bool ViewMouse::MovableBy(int64_t c) const {
    if (engine_.firstScreenLine)
        return true;
    if (!engine_.firstParag || !engine_.firstParag->firstLine || !engine_.lastParag->lastLine)
        return false;
    const int64_t H = engine_.PageHeight();
    const int64_t top = engine_.firstParag->firstLine->y;
    const int64_t bottom = engine_.lastParag->lastLine->Bottom();
    if ((top >= 0 && top < H) || (bottom >= 0 && bottom < H))
        return true;
    // Text wholly below the page may only move by a negative amount, text wholly above it only by
    // a positive one, so it cannot drift further away.
    return (top >= H && c < 0) || (bottom < 0 && c > 0);
}

void ViewMouse::SurfaceMouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers shift, int x, int y) {
    if (!(buttons & Qt::LeftButton)) {
        if ((buttons & (Qt::RightButton | Qt::MiddleButton)) || options_.TextSelection != kClickSpeed) {
            // A move without the left button also ends a drag whose release never arrived.
            dragging = false;
        } else if (y != lastMouseY) {
            if (speedDrag) {
                // Each row the mouse moves down adds 1: from speed 100, 30 rows down give 130. The
                // sum is made in 64 bits and then held to 1 .. 500.
                const int64_t speed = std::clamp<int64_t>(int64_t(ActiveSpeed()) + y - lastMouseY, kMinSpeed, kMaxSpeed);
                SetActiveSpeed(int32_t(speed));
            }
            // The row is kept up to date even while speed dragging is off, so turning it on causes
            // no jump in speed.
            lastMouseY = y;
        }
        return;
    }
    lastMouseX = x;
    if ((shift & Qt::ControlModifier) && dragging) {
        // Scrubbing through the book: the press point stays the reference.
        const int64_t b = navigation_.BookStart(), e = navigation_.BookEnd(), D = DrawingArea().Height();
        if (e <= b || D <= 3)
            return;
        // Each row stands for an equal share of the book. With 1000000 positions and 500 rows a
        // row is 2000, so 10 rows below the press point go 20000 forward. 128 bits hold the
        // product, and the clamp keeps the target on the book's last position at most.
        const __int128 target = __int128(dragAnchorPosition) + __int128(int64_t(y) - lastMouseY) * ((e - b) / D);
        engine_.GoToPosition(uint64_t(std::clamp<__int128>(target, b, e - 1)), dragAnchorOffset);
        display_.InvalidateView();
        return;
    }
    // Five rows for each pixel: from row 200 to 190 gives 50. The text modes below use this
    // distance.
    const int64_t c = kDragRowsPerPixel * (int64_t(lastMouseY) - y);
    if (!(shift & Qt::ShiftModifier)) {
        if (engine_.rangeFirst && engine_.rangeLast && !selectionLock && engine_.firstScreenLine) {
            selectionX = x;
            selectionY = y;
            // The search runs from the bottom here, unlike at the press. If no word lies under the
            // mouse, the old end stays.
            if (QivRenderWordObject* word = WordAt(x, y, true))
                engine_.rangeLast = SelectionEndNotBefore(word);
            display_.InvalidateView();
        } else if (options_.TextSelection == kClickPosition && dragging) {
            if (c != 0 && MovableBy(c))
                display_.MoveText(SaturateInt32(c), kDragSeconds, false);
            // The reference moves along even when the text could not move, so refused distance is
            // not saved up and made good later.
            lastMouseY = y;
        }
    } else if (dragging) {
        if (MovableBy(c)) {
            MoveFirstLineBy(engine_, c);
            display_.InvalidateView();
        }
        lastMouseY = y;
    }
}

void ViewMouse::SurfaceMouseUp(Qt::MouseButton button, Qt::KeyboardModifiers, int, int) {
    if (button != Qt::LeftButton)
        return;
    dragging = false;
    // -1 means that no jump waits for the release.
    if (pendingJump == -1)
        return;
    // The place being left must be stored before the jump, or undo would lead back to the target.
    navigation_.PushUndoPosition(true);
    navigation_.JumpTo(pendingJump, true);
    pendingJump = -1;
}

// ---- the navigation bar ----------------------------------------------------------------------

bool ViewMouse::NavigationBarClick(int x, int y) {
    const int32_t w = surface_.navigationBarWidth;
    const int32_t R = BarAreaRight(surface_, DrawingArea());
    if (w <= 0 || x < R - w || x >= R)
        return false;
    const int64_t b = navigation_.BookStart(), e = navigation_.BookEnd(), D = DrawingArea().Height();
    // An empty book or a bar of 3 rows or less has no marks to pick.
    if (e <= b || D <= 3)
        return true;
    int64_t best = D, target = -1;
    for (const QivBookmarkObject* m = engine_.bookmarks.first; m; m = m->next) {
        const int64_t distance = std::abs(int64_t(BarMark(m->Position, b, e, int32_t(D))) - y);
        // The strict comparison lets the first bookmark in the list win among equally near ones.
        if (distance < best) {
            best = distance;
            target = m->Position;
        }
    }
    if (best > kBookmarkReach) {
        const int64_t row = std::clamp<int64_t>(y, 0, D - 3);
        // Spreads the rows 0 .. D - 3 over the book so that the last one reaches the last
        // position. With b = 0, e = 10001 and D = 503, row 250 gives 5000 and row 500 gives 10000.
        // The multiplication comes first, in 128 bits, to keep precision without overflow.
        target = int64_t(b + __int128(row) * (e - b - 1) / (D - 3));
    }
    navigation_.JumpTo(target, true);
    return true;
}

// ---- the wheel -------------------------------------------------------------------------------

// Angle deltas add up: a touchpad's small deltas make a step only once they reach a notch.
void ViewMouse::SurfaceMouseWheel(Qt::KeyboardModifiers shift, int delta, int x, int y) {
    if (delta == 0)
        return;
    // A change of direction drops the unfinished part: after 30 left over, a delta of -40 counts
    // as -40, not -10.
    if ((wheelRemainder < 0) != (delta < 0))
        wheelRemainder = 0;
    // Limits a single event to 100 steps. Three deltas of 50 make 150, which gives one step and
    // leaves 30.
    wheelRemainder = std::clamp(wheelRemainder + delta, -100 * kWheelStep, 100 * kWheelStep);
    while (wheelRemainder >= kWheelStep || wheelRemainder <= -kWheelStep) {
        const int step = wheelRemainder < 0 ? -kWheelStep : kWheelStep;
        wheelRemainder -= step;
        WheelStep(shift, step, x, y);
    }
}

void ViewMouse::WheelStep(Qt::KeyboardModifiers shift, int delta, int x, int y) {
    const QPoint screen = surface_.mapToGlobal(QPoint(x, y));
    const int mode = options_.MouseWheel;
    // Over the info panel or with Ctrl the wheel turns pages whatever its mode is. Turning towards
    // negative deltas goes forward in the book.
    if (chrome_->IsOverInfoPanel(screen.x(), screen.y()) || (shift & Qt::ControlModifier) || mode == kWheelPage) {
        if (delta < 0)
            navigation_.PageDown(true);
        else
            navigation_.PageUp(true);
        return;
    }
    if (mode == kWheelPosition) {
        const int lines = std::max(QGuiApplication::styleHints()->wheelScrollLines(), 1);
        if (delta < 0)
            navigation_.LinesDown(lines);
        else
            navigation_.LinesUp(lines);
    } else if (mode == kWheelSpeed) {
        WheelSpeedStep(delta);
    } else if (mode == kWheelSpeedFine) {
        WheelSpeedFine(delta);
    }
}

// ---- speed -----------------------------------------------------------------------------------

int32_t ViewMouse::ActiveSpeed() const {
    // Two separate speeds are kept, and the ConstantSpeed option chooses which one is read and
    // set. Both share the limits 1 .. 500.
    return options_.ConstantSpeed ? options_.LinesPerSec : options_.CharsPerSec;
}

void ViewMouse::SetActiveSpeed(int32_t speed) {
    if (options_.ConstantSpeed)
        options_.SetLinesPerSec(speed);
    else
        options_.SetCharsPerSec(speed);
}

// At the limits nothing changes and nothing flashes. The flash starts first: the change's
// notification repaints the gauge, which then shows it.
void ViewMouse::ChangeSpeedTo(int64_t speed, PageStopwatch& flash) {
    // A speed outside the limits is refused as a whole, not cut to the limit: a step from 450 to
    // 540 leaves 450.
    if (speed < kMinSpeed || speed > kMaxSpeed)
        return;
    RestartStopwatch(flash);
    SetActiveSpeed(int32_t(speed));
}

void ViewMouse::WheelSpeedStep(int delta) {
    const int64_t v = ActiveSpeed();
    if (delta < 0)
        ChangeSpeedTo(std::max<int64_t>(v + 1, int64_t(std::floor(double(v) * 1.2))), fasterFlash);
    else if (delta > 0)
        ChangeSpeedTo(std::min<int64_t>(v - 1, int64_t(std::floor(double(v) / 1.2))), slowerFlash);
}

void ViewMouse::WheelSpeedFine(int delta) {
    if (delta < 0)
        ChangeSpeedTo(int64_t(ActiveSpeed()) + 1, fasterFlash);
    else if (delta > 0)
        ChangeSpeedTo(int64_t(ActiveSpeed()) - 1, slowerFlash);
}

void ViewMouse::PopMenuFasterScrollClick() {
    ChangeSpeedTo(int64_t(ActiveSpeed()) + 1, fasterFlash);
}

void ViewMouse::PopMenuSlowerScrollClick() {
    ChangeSpeedTo(int64_t(ActiveSpeed()) - 1, slowerFlash);
}

// ---- the speed gauge's buttons -----------------------------------------------------------------

void ViewMouse::PaintBoxToolBarGaugeMouseDown(Qt::MouseButton, Qt::KeyboardModifiers, int x, int y) {
    if (options_.Scrolling && gaugeSignsShown) {
        const bool faster = Inside(fasterRect, x, y);
        if (faster || Inside(slowerRect, x, y)) {
            RestartStopwatch(gaugeButtonStopwatch);
            gaugeButtonHeld = true;
            if (faster)
                PopMenuFasterScrollClick();
            else
                PopMenuSlowerScrollClick();
            return;
        }
        gaugeButtonHeld = false;
    }
    navigation_.MoveToPercent();
}

void ViewMouse::PaintBoxToolBarGaugeMouseUp() {
    gaugeButtonHeld = false;
}

// Repeats the step while a gauge button is held. The stopwatch is not restarted after a repeat, so
// once the first second has passed each call steps again, at the caller's pace.
void ViewMouse::TimerTimeTimer() {
    if (!options_.Scrolling || !gaugeSignsShown || !gaugeButtonHeld)
        return;
    int x = -1, y = -1;
    // If the cursor is off the gauge or off both signs the hold ends for good; coming back needs a
    // new press.
    if (!chrome_->GaugeCursorPos(x, y)) {
        gaugeButtonHeld = false;
        return;
    }
    // The sign is looked up anew on each call, so sliding from one sign to the other while holding
    // reverses the change.
    const bool faster = Inside(fasterRect, x, y);
    if (!faster && !Inside(slowerRect, x, y)) {
        gaugeButtonHeld = false;
        return;
    }
    // Counted in ticks: a second of ticks times the seconds per tick may come out a little short.
    if (ReadCounter() - gaugeButtonStopwatch.start < kRepeatAfterSeconds * CounterFrequency)
        return;
    if (faster)
        PopMenuFasterScrollClick();
    else
        PopMenuSlowerScrollClick();
}
