#include "platform/gfx/screen_cursor.h"

#include <QCursor>
#include <QGuiApplication>

namespace platform {

namespace {

// Ours alone: an override cursor that others set stays theirs to take back.
bool hiddenByUs = false;

}  // namespace

QPoint CursorScreenPos() {
    return QCursor::pos();
}

void SetCursorHidden(bool hidden) {
    if (hidden == hiddenByUs)
        return;
    if (hidden)
        QGuiApplication::setOverrideCursor(QCursor(Qt::BlankCursor));
    else
        QGuiApplication::restoreOverrideCursor();
    hiddenByUs = hidden;
}

bool IsCursorHidden() {
    return hiddenByUs;
}

}  // namespace platform
