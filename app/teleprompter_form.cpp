#include "app/teleprompter_form.h"

#include <QPainter>

TAA_TelePrompter::TAA_TelePrompter(QWidget* parent) : Form(parent) {
    setObjectName(QStringLiteral("TAA_TelePrompter"));
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setGeometry(219, 179, 312, 206);
    // The button-face colour behind whatever the closure leaves unpainted.
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);
    FormCreate();
}

void TAA_TelePrompter::FormCreate() {
    PaintCallback = {};
}

void TAA_TelePrompter::FormPaint() {
    if (PaintCallback.code == nullptr)
        return;
    if (picture_.Width() != width() || picture_.Height() != height())
        picture_.SetSize(width(), height());
    PaintCallback.code(PaintCallback.object, *this);
}

void TAA_TelePrompter::paintEvent(QPaintEvent*) {
    const bool painting = PaintCallback.code != nullptr;
    FormPaint();
    if (painting) {
        QPainter painter(this);
        painter.drawImage(0, 0, picture_.Image());
    }
}
