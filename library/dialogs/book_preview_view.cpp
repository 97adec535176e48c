/*
 * Passes the preview control's paint, mouse and focus events to its owner's function pointers and
 * draws the numbered preview lines. The control holds no text or scroll position; handlers left
 * null are skipped. PaintPreviewLines takes its hover line from PreviewLineAt, so both must round
 * the scroll position the same way.
 */
#include "library/dialogs/book_preview_view.h"

#include <QMouseEvent>
#include <QWheelEvent>

#include "common/pictures/canvas_text.h"

TQivBookView::TQivBookView(QWidget* owner) : QWidget(owner) {
    setFocusPolicy(Qt::ClickFocus);
    // Without tracking, Qt reports moves only while a button is held, and the hover line could not
    // follow the mouse.
    setMouseTracking(true);
    resize(256, 256);
}

void TQivBookView::paintEvent(QPaintEvent*) {
    if (!isVisible() || !OnPaint) return;
    platform::Canvas canvas(this);
    OnPaint(eventOwner, *this, canvas);
}

void TQivBookView::mousePressEvent(QMouseEvent* event) {
    setFocus(Qt::MouseFocusReason);
    if (OnViewMouseDown)
        OnViewMouseDown(eventOwner, *this, event->button(), event->modifiers(), int(event->position().x()),
                        int(event->position().y()));
}

void TQivBookView::mouseMoveEvent(QMouseEvent* event) {
    if (OnMouseMove) OnMouseMove(eventOwner, *this, int(event->position().x()), int(event->position().y()));
}

void TQivBookView::wheelEvent(QWheelEvent* event) {
    const int delta = event->angleDelta().y();
    if (OnMouseWheel && delta != 0) OnMouseWheel(eventOwner, *this, delta);
    // Accepted even without a handler, so the wheel does not go on to a parent widget.
    event->accept();
}

void TQivBookView::leaveEvent(QEvent*) {
    if (OnLeave) OnLeave(eventOwner, *this);
}

void TQivBookView::focusInEvent(QFocusEvent* event) {
    focused = true;
    QWidget::focusInEvent(event);
}

void TQivBookView::focusOutEvent(QFocusEvent* event) {
    focused = false;
    QWidget::focusOutEvent(event);
}

// The quotients are rounded down separately because painting puts a whole line at the top even
// when the scroll position falls inside one. With lineHeight 20, scroll 25 and y 38 this gives 1 +
// 1 = 2, while (25 + 38) / 20 would give 3.
int PreviewLineAt(int scrollPosition, int lineHeight, int y) {
    if (lineHeight < 1 || y < 0) return -1;
    return scrollPosition / lineHeight + y / lineHeight;
}

void PaintPreviewLines(platform::Canvas& canvas, int width, int height, const PreviewPaintState& state) {
    if (!state.hasBook) return;
    canvas.SetFontColor(platform::kBlack);
    canvas.SetBrush({kPreviewBackground, platform::BrushStyle::Solid});
    canvas.FillRect({0, 0, width, height});
    const int lineHeight = state.lineHeight > 0 ? state.lineHeight : 1;
    const int first = state.scrollPosition / lineHeight;
    const int hover = state.mouseInside ? PreviewLineAt(state.scrollPosition, lineHeight, state.mouseY) : -1;
    // Tested after the fill, so a book without preview lines still gets its background.
    if (!state.lines) return;
    int y = 0;
    for (size_t i = size_t(first < 0 ? 0 : first); i < state.lines->size() && y < height; i++, y += lineHeight) {
        const platform::Rect number{0, y, state.numberColumn, y + lineHeight};
        const platform::Rect text{state.numberColumn, y, width, y + lineHeight};
        if (int(i) == hover) {
            canvas.SetBrushColor(kPreviewHover);
            canvas.FillRect(text);
        } else {
            canvas.SetBrushColor(kPreviewBackground);
        }
        // Index 0 gives "1" and index 9 gives 10 % 10, "0"; later lines carry no digit.
        if (i < 10) {
            const char16_t digit = char16_t(u'0' + (i + 1) % 10);
            CanvasTextOutClipped(canvas, number, number.left + 4, QivWideString(std::u16string_view(&digit, 1)), y);
        }
        const QivWideString& line = (*state.lines)[i];
        if (state.rightToLeft)
            CanvasTextOutRtl(canvas, text, text.right - 4, line, y);
        else
            CanvasTextOutClipped(canvas, text, text.left + 4, line, y);
    }
}
