#pragma once
// The event loop run until a condition holds or a deadline passes (see wait_for.h).

#include "tests/support/wait_for.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>

namespace testsupport {

// Runs the event loop until done() holds or the wait ends.
inline bool WaitFor(const std::function<bool()>& done, int timeoutMs = kConditionWaitMs) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

}  // namespace testsupport
