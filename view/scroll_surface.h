#pragma once
// TQivScroll, the reading surface: the control on which the open book is drawn. Its pixels live
// in one 24-bit bitmap that the page painters write rows into; a paint event only copies the
// changed rectangle of that bitmap to the window. Painting, mouse presses and the other mouse
// events go to closures of the reading view; the control keeps the widths of the two side bars
// and what those bars showed when last drawn.

#include "platform/gfx/bitmap.h"
#include "platform/gfx/graphics.h"

#include <QWidget>

#include <cstdint>

namespace platform {
class Canvas;
}

class TQivScroll;

// Closures of the reading view: a function and the object it serves.
struct SurfacePaintEvent {
    void (*code)(void* owner, TQivScroll* sender) = nullptr;
    void* owner = nullptr;
};
struct SurfaceMouseEvent {
    void (*code)(void* owner, TQivScroll* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x,
                 int y) = nullptr;
    void* owner = nullptr;
};
// Told after a flush has put its rectangle on the window.
struct SurfaceFlushEvent {
    void (*code)(void* owner, TQivScroll* sender, const platform::Rect& rect) = nullptr;
    void* owner = nullptr;
};
struct SurfaceWheelEvent {
    void (*code)(void* owner, TQivScroll* sender, Qt::KeyboardModifiers shift, int delta, int x, int y) = nullptr;
    void* owner = nullptr;
};

class TQivScroll : public QWidget {
public:
    // Both closures unset, not focused, the bar widths 0, both last states -1, both rectangles
    // empty; 256 x 256 until its owner lays it out.
    explicit TQivScroll(QWidget* owner = nullptr);
    ~TQivScroll() override;

    // Calls OnPaint when the control is visible and OnPaint is set.
    void Paint();
    // Gives the control the keyboard focus, then calls OnMouseDown when it is set.
    void EventMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    // The Windows dialog code of the control: it wants arrow keys and characters.
    static constexpr int WMGetDlgCode() { return 0x81; }

    // The pixels the painters write, as large as the control.
    platform::Bitmap& Pixels() { return pixels_; }
    platform::Canvas& SurfaceCanvas();
    // The rectangle that the paint in progress covers (outside a paint event: the whole
    // control). Painters need not fill more.
    const platform::Rect& ClipRect() const { return clip_; }
    // Where the text is drawn: the view's size cut to the pixels left of the bars.
    platform::Rect DrawingArea(int32_t viewWidth, int32_t viewHeight) const;
    // Copies the rectangle of the pixels to the window now (nothing while hidden).
    void Flush(const platform::Rect& rect);

    SurfacePaintEvent OnPaint;
    SurfaceMouseEvent OnMouseDown;
    // The events the main window sets directly. A move passes every button held as its button.
    SurfaceMouseEvent OnMouseMove;
    SurfaceMouseEvent OnMouseUp;
    SurfaceMouseEvent OnDoubleClick;
    SurfaceWheelEvent OnMouseWheel;
    // Unset in the program; frame timing (bench/) sets it.
    SurfaceFlushEvent OnFlushed;

    bool focused = false;
    int32_t barAreaWidth = 0;        // navigation bar plus progress bar, of the enabled bars
    int32_t progressBarWidth = 0;    // 0: the bar is off
    int32_t navigationBarWidth = 0;  // 0: the bar is off
    int32_t lastProgressBarState = -1;
    int32_t lastNavigationBarState = -1;
    platform::Rect lastProgressBarRect;
    platform::Rect lastNavigationBarRect;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    platform::Rect WholeRect() const { return {0, 0, pixels_.Width(), pixels_.Height()}; }

    platform::Bitmap pixels_;
    platform::Rect clip_;
    bool flushing_ = false;  // the paint event copies composed pixels only
};
