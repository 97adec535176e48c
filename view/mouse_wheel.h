#pragma once
// The mouse on the reading surface: clicks by the user's click mode (selection, position drag,
// paging, speed), the navigation bar's jumps, the wheel by the wheel mode, the selection that
// follows a drag while the text moves, and the speed gauge's buttons with their repeat while
// held. It wires the surface's mouse and wheel events to itself for its lifetime.

#include "platform/gfx/graphics.h"
#include "view/page_time.h"

#include <QtCore/qnamespace.h>

#include <cstdint>

class NavigationDisplay;
class QivOptions;
class QivRenderLineObject;
class QivRenderParag;
class QivRenderWordObject;
class ViewChromeHost;
class ScrollingLoop;
class TQivScroll;
class ViewNavigation;

class ViewMouse {
public:
    // Moves are shown and repaints asked for through display; the scroll command is the loop's.
    // The tool bar's panel and gauge are chrome's, which may be replaced once the main window's
    // chrome exists.
    ViewMouse(NavigationDisplay& display, ViewChromeHost& chrome, QivRenderParag& engine, QivOptions& options,
              TQivScroll& surface, ViewNavigation& navigation, ScrollingLoop& loop);
    ~ViewMouse();
    ViewMouse(const ViewMouse&) = delete;
    ViewMouse& operator=(const ViewMouse&) = delete;

    void ConnectChrome(ViewChromeHost& chrome) { chrome_ = &chrome; }

    void SurfaceMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    // buttons: those held during the move.
    void SurfaceMouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers shift, int x, int y);
    void SurfaceMouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    // delta in eighths of a degree; whole steps of 120 act, the rest waits for the next turn.
    void SurfaceMouseWheel(Qt::KeyboardModifiers shift, int delta, int x, int y);
    void WheelSpeedStep(int delta);
    void WheelSpeedFine(int delta);
    void PaintBoxToolBarGaugeMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    void PaintBoxToolBarGaugeMouseUp();
    void PopMenuFasterScrollClick();
    void PopMenuSlowerScrollClick();
    // The 200 ms clock timer's tick: repeats a held gauge button.
    void TimerTimeTimer();
    // A drag that selects goes on selecting where the moved text now lies under the mouse.
    void FollowDragSelection();

    bool dragging = false;
    int64_t dragAnchorPosition = 0;
    int32_t dragAnchorOffset = 0;
    int32_t lastMouseY = 0;
    int32_t lastMouseX = 0;
    int32_t selectionX = 0;         // the surface point of the last selection press or drag
    int32_t selectionY = 0;
    bool selectionLock = false;
    bool speedDrag = false;
    int64_t pendingJump = -1;       // set by a double click on a link
    int32_t wheelRemainder = 0;     // angle delta not yet a whole step
    // ---- the speed gauge's buttons (shown once the gauge paints them)
    bool gaugeSignsShown = false;
    platform::Rect fasterRect;
    platform::Rect slowerRect;
    bool gaugeButtonHeld = false;
    PageStopwatch gaugeButtonStopwatch;
    PageStopwatch fasterFlash;
    PageStopwatch slowerFlash;

private:
    void WheelStep(Qt::KeyboardModifiers shift, int delta, int x, int y);
    bool NavigationBarClick(int x, int y);
    QivRenderWordObject* WordAt(int x, int y, bool fromBottom) const;
    // The last word of the line at or left of surface x (the first word when none is).
    QivRenderWordObject* WordOnLine(const QivRenderLineObject* line, int x) const;
    // The selection never extends backwards from its anchor: an end before the start is the
    // start.
    QivRenderWordObject* SelectionEndNotBefore(QivRenderWordObject* end) const;
    int32_t ActiveSpeed() const;  // lines a second at constant speed, else letters a second
    void SetActiveSpeed(int32_t speed);
    void ChangeSpeedTo(int64_t speed, PageStopwatch& flash);
    bool MovableBy(int64_t c) const;
    platform::Rect DrawingArea() const;

    NavigationDisplay& display_;
    ViewChromeHost* chrome_;
    QivRenderParag& engine_;
    QivOptions& options_;
    TQivScroll& surface_;
    ViewNavigation& navigation_;
    ScrollingLoop& loop_;
};
