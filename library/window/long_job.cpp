/*
 * Filters the application's events for as long as a guard lives and swallows user input meant for
 * one window or the widgets in it. The constructor raises the caller's count and installs the
 * filter, and the destructor undoes both. For each event eventFilter returns true to stop delivery
 * or false to let it through.
 */
#include "library/window/long_job.h"

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QWidget>

#include <utility>

LongJobGuard::LongJobGuard(QWidget& window, int& count, std::function<void()> refused)
    : window_(window), count_(count), refused_(std::move(refused)) {
    count_++;
    QCoreApplication::instance()->installEventFilter(this);
}

LongJobGuard::~LongJobGuard() {
    QCoreApplication::instance()->removeEventFilter(this);
    count_--;
}

bool LongJobGuard::eventFilter(QObject* watched, QEvent* event) {
    auto* widget = qobject_cast<QWidget*>(watched);
    // Widgets of other top-level windows, such as a progress window, keep their input.
    if (!widget || widget->window() != &window_) return false;
    switch (event->type()) {
        case QEvent::KeyPress:
            return static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape && Refuse();
        case QEvent::ShortcutOverride:
            // Taken as the window's own key: no shortcut of the window fires, and the key press
            // that follows is held back and told.
            if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) return false;
            event->accept();
            return true;
        case QEvent::KeyRelease:
            return static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
            return Refuse();
        // Dropped without a word, since the press before it was already told.
        case QEvent::MouseButtonRelease:
        case QEvent::Shortcut:
            return true;
        case QEvent::Close:
            // A close event arrives accepted, so swallowing it alone would still let the window
            // close.
            event->ignore();
            return Refuse();
        default:
            return false;
    }
}

bool LongJobGuard::Refuse() {
    if (refused_) refused_();
    return true;
}
