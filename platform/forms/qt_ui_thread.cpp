#include "platform/forms/qt_ui_thread.h"

#include "platform/ui_thread.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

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

}  // namespace

QtUiThread::QtUiThread() : pump_(new CallPump) {
    SetUiThread();
    UiLoopHooks hooks;
    hooks.wake = &Wake;
    hooks.processEvents = &ProcessQtEvents;
    hooks.userData = pump_;
    SetUiLoopHooks(hooks);
}

QtUiThread::~QtUiThread() {
    SetUiLoopHooks({});
    delete pump_;
}

}  // namespace platform
