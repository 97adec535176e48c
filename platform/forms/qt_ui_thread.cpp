#include "platform/forms/qt_ui_thread.h"

#include "platform/thread_messages.h"
#include "platform/ui_thread.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QObject>
#include <QTimer>

namespace platform {

namespace {

QEvent::Type RunCallsType() {
    static const auto type = QEvent::Type(QEvent::registerEventType());
    return type;
}

class CallPump : public QObject {
public:
    bool event(QEvent* e) override {
        if (e->type() == RunCallsType()) {
            RunSynchronizedCalls();
            DispatchThreadMessages();
            return true;
        }
        return QObject::event(e);
    }
};

void Wake(void* pump) {
    QCoreApplication::postEvent(static_cast<QObject*>(pump), new QEvent(RunCallsType()));
}

void ProcessQtEvents(void*) {
    QCoreApplication::processEvents();
}

// A timer bounds the wait: its event ends it like any other.
void WaitQtEvents(void* pump, int timeoutMs) {
    if (timeoutMs >= 0)
        QTimer::singleShot(timeoutMs, static_cast<QObject*>(pump), [] {});
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

}  // namespace

QtUiThread::QtUiThread() : pump_(new CallPump) {
    SetUiThread();
    UiLoopHooks hooks;
    hooks.wake = &Wake;
    hooks.processEvents = &ProcessQtEvents;
    hooks.waitEvents = &WaitQtEvents;
    hooks.userData = pump_;
    SetUiLoopHooks(hooks);
}

QtUiThread::~QtUiThread() {
    SetUiLoopHooks({});
    delete pump_;
}

}  // namespace platform
