#pragma once
// TQivBookView, the preview control of the book information editor: it paints through its
// owner's routine, takes the focus when clicked, and reports the mouse. The preview's look
// (numbered lines, the hover line, right-to-left books) is PaintPreviewLines, which the editor
// calls from that routine.

#include <QWidget>

#include <vector>

#include "common/text/wide_string.h"
#include "platform/gfx/canvas.h"

class TQivBookView : public QWidget {
public:
    using PaintFn = void (*)(void* owner, TQivBookView& view, platform::Canvas& canvas);
    using LeaveFn = void (*)(void* owner, TQivBookView& view);
    using MouseDownFn = void (*)(void* owner, TQivBookView& view, Qt::MouseButton button, Qt::KeyboardModifiers shift,
                                 int x, int y);
    using MouseMoveFn = void (*)(void* owner, TQivBookView& view, int x, int y);
    using WheelFn = void (*)(void* owner, TQivBookView& view, int delta);

    explicit TQivBookView(QWidget* owner = nullptr);

    bool CanFocus() const { return isVisible() && isEnabled(); }

    bool focused = false;
    void* eventOwner = nullptr;  // the first argument of every event
    PaintFn OnPaint = nullptr;
    LeaveFn OnLeave = nullptr;
    // Called after the control has taken the focus.
    MouseDownFn OnViewMouseDown = nullptr;
    MouseMoveFn OnMouseMove = nullptr;
    WheelFn OnMouseWheel = nullptr;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
};

// What the preview shows and where the user is in it.
struct PreviewPaintState {
    bool hasBook = false;
    const std::vector<QivWideString>* lines = nullptr;  // null: no preview
    bool rightToLeft = false;
    int lineHeight = 1;
    int numberColumn = 0;
    int scrollPosition = 0;  // pixels
    bool mouseInside = false;
    int mouseY = 0;
};

constexpr platform::Color kPreviewBackground = platform::RgbColor(209, 211, 197);
constexpr platform::Color kPreviewHover = platform::RgbColor(0, 255, 0);

// The index of the preview line at y pixels from the control's top (may pass the last line);
// -1 above the top.
int PreviewLineAt(int scrollPosition, int lineHeight, int y);
// Fills the control with the pale background and draws the lines from the first one scrolled to:
// the first ten carry the digits "1" to "9" and "0", the line under the mouse is green.
void PaintPreviewLines(platform::Canvas& canvas, int width, int height, const PreviewPaintState& state);
