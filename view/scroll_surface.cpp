/*
 * Keeps a control's pixels in one bitmap and brings them to the window in two ways. Painters that
 * have already composed rows call Flush, which raises flushing_ and repaints at once, so that the
 * paint event only copies. A paint that Qt asks for by itself narrows clip_, erases that area and
 * has the OnPaint closure compose it before the same copy. Mouse events become calls of closures
 * with positions rounded to whole pixels.
 */
#include "view/scroll_surface.h"

#include "platform/gfx/canvas.h"

#include <QImage>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QWheelEvent>

#include <algorithm>

namespace {

constexpr int kInitialSide = 256;

QRect ToQRect(const platform::Rect& r) {
    return QRect(r.left, r.top, r.Width(), r.Height());
}

}  // namespace

TQivScroll::TQivScroll(QWidget* owner) : QWidget(owner) {
    setObjectName(QStringLiteral("TQivScroll"));
    setEnabled(true);
    setFocusPolicy(Qt::StrongFocus);
    // Every pixel comes from the bitmap: Qt need not clear the window first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    resize(kInitialSide, kInitialSide);
    pixels_.SetSize(kInitialSide, kInitialSide);
    clip_ = WholeRect();
}

TQivScroll::~TQivScroll() = default;

platform::Canvas& TQivScroll::SurfaceCanvas() {
    return pixels_.GetCanvas();
}

void TQivScroll::Paint() {
    if (isVisible() && OnPaint.code)
        OnPaint.code(OnPaint.owner, this);
}

void TQivScroll::EventMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) {
    setFocus(Qt::MouseFocusReason);
    if (OnMouseDown.code)
        OnMouseDown.code(OnMouseDown.owner, this, button, shift, x, y);
}

platform::Rect TQivScroll::DrawingArea(int32_t viewWidth, int32_t viewHeight) const {
    // The bars' width comes off the bitmap, not off the view: with 800 pixels, bars of 20 and a
    // view of 1000 the text gets 780. The outer max keeps the area empty, not negative, when the
    // bars are wider than the control.
    return {0, 0, std::max(0, std::min(viewWidth, pixels_.Width() - barAreaWidth)),
            std::max(0, std::min(viewHeight, pixels_.Height()))};
}

void TQivScroll::Flush(const platform::Rect& rect) {
    if (!isVisible() || rect.Width() <= 0 || rect.Height() <= 0)
        return;
    // repaint runs paintEvent before it returns, so the flag covers just this one paint. With
    // update() the paint would come after the flag is down and would compose the page again.
    flushing_ = true;
    repaint(ToQRect(rect));
    flushing_ = false;
    if (OnFlushed.code)
        OnFlushed.code(OnFlushed.owner, this, rect);
}

// A flush copies what the painters composed; any other paint (exposed, resized, invalidated)
// has the rectangle erased with the canvas's brush colour, as the window system erases a
// control's background, and the page painted into the bitmap first.
void TQivScroll::paintEvent(QPaintEvent* event) {
    const QRect r = event->rect().intersected(QRect(0, 0, pixels_.Width(), pixels_.Height()));
    if (!flushing_) {
        // Right and bottom are built from the width and height because QRect::right() names the
        // last pixel inside, while platform::Rect ends one past it.
        clip_ = {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
        platform::Canvas& canvas = pixels_.GetCanvas();
        // The canvas is shared with the painters, so its brush is put back once the erase has
        // forced a solid style.
        const platform::Brush brush = canvas.GetBrush();
        canvas.SetBrushStyle(platform::BrushStyle::Solid);
        canvas.FillRect(clip_);
        canvas.SetBrush(brush);
        Paint();
        clip_ = WholeRect();
    }
    if (r.isEmpty())
        return;
    pixels_.GetCanvas().Release();
    QPainter painter(this);
    painter.drawImage(r.topLeft(), pixels_.Image(), r);
}

void TQivScroll::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A control squeezed to nothing still keeps a 1 x 1 bitmap.
    pixels_.SetSize(std::max(width(), 1), std::max(height(), 1));
    clip_ = WholeRect();
}

void TQivScroll::focusInEvent(QFocusEvent* event) {
    focused = true;
    QWidget::focusInEvent(event);
}

void TQivScroll::focusOutEvent(QFocusEvent* event) {
    focused = false;
    QWidget::focusOutEvent(event);
}

void TQivScroll::mousePressEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    EventMouseDown(event->button(), event->modifiers(), p.x(), p.y());
}

void TQivScroll::mouseMoveEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    if (OnMouseMove.code)
        OnMouseMove.code(OnMouseMove.owner, this, Qt::MouseButton(event->buttons().toInt()), event->modifiers(), p.x(),
                         p.y());
}

void TQivScroll::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    // Unlike a press, a release does not touch the keyboard focus.
    if (OnMouseUp.code)
        OnMouseUp.code(OnMouseUp.owner, this, event->button(), event->modifiers(), p.x(), p.y());
}

// The second press of a double click is a press as well, then the double click follows.
void TQivScroll::mouseDoubleClickEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    EventMouseDown(event->button(), event->modifiers(), p.x(), p.y());
    if (OnDoubleClick.code)
        OnDoubleClick.code(OnDoubleClick.owner, this, event->button(), event->modifiers(), p.x(), p.y());
}

void TQivScroll::wheelEvent(QWheelEvent* event) {
    const QPoint p = event->position().toPoint();
    // Without a closure the event goes to QWidget, which ignores it, so that Qt offers it to the
    // parent.
    if (OnMouseWheel.code)
        OnMouseWheel.code(OnMouseWheel.owner, this, event->modifiers(), event->angleDelta().y(), p.x(), p.y());
    else
        QWidget::wheelEvent(event);
}
