#include "library/window/long_job.h"

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QWidget>

LongJobGuard::LongJobGuard(QWidget& window, int& count) : window_(window), count_(count) {
    count_++;
    QCoreApplication::instance()->installEventFilter(this);
}

LongJobGuard::~LongJobGuard() {
    QCoreApplication::instance()->removeEventFilter(this);
    count_--;
}

bool LongJobGuard::eventFilter(QObject* watched, QEvent* event) {
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != &window_) return false;
    switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
            return static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::Shortcut:
            return true;
        case QEvent::Close:
            event->ignore();
            return true;
        default:
            return false;
    }
}
