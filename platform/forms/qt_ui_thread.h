#pragma once
// Joins the user-interface thread's calls to Qt's event loop: while one lives, the thread that
// made it (the Qt main thread, after the application object exists) is the user-interface
// thread, a synchronise call or a message posted to the thread wakes the loop with a posted
// event, waiting for messages waits in Qt's loop, and processing pending messages
// includes Qt's own events.

class QObject;

namespace platform {

class QtUiThread {
public:
    QtUiThread();
    ~QtUiThread();
    QtUiThread(const QtUiThread&) = delete;
    QtUiThread& operator=(const QtUiThread&) = delete;

private:
    QObject* pump_;
};

}  // namespace platform
