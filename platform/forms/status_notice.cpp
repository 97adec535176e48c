/*
 * Shows a short message over the bottom of its parent and takes it away when a single-shot timer
 * runs out. Say sets the text, places the label through FitToParent, raises it above its siblings
 * and starts the timer, whose timeout clears and hides it.
 */
#include "platform/forms/status_notice.h"

#include <QTimer>

namespace platform {

StatusNotice::StatusNotice(QWidget* parent) : QLabel(parent), timer_(new QTimer(this)) {
    setObjectName(QStringLiteral("StatusNotice"));
    setFrameShape(QFrame::Panel);
    setFrameShadow(QFrame::Sunken);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    setForegroundRole(QPalette::WindowText);
    setContentsMargins(4, 0, 4, 0);
    timer_->setSingleShot(true);
    timer_->setInterval(kShownMs);
    connect(timer_, &QTimer::timeout, this, [this] {
        clear();
        hide();
    });
    hide();
}

void StatusNotice::Say(const std::u16string& text) {
    setText(QString::fromStdU16String(text));
    FitToParent();
    show();
    raise();
    // Starting a running QTimer restarts it, so an earlier message's timeout cannot cut this one
    // short.
    timer_->start();
}

void StatusNotice::FitToParent() {
    if (parentWidget() == nullptr)
        return;
    const int height = fontMetrics().height() + 6;
    const QWidget& parent = *parentWidget();
    setGeometry(0, parent.height() - height, parent.width(), height);
}

}  // namespace platform
