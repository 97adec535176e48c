#pragma once
// The program's application object: every event the program dispatches passes its notify, so an
// exception that leaves any handler ends the program there, logged and told (AppException),
// instead of unwinding through the event loop.

#include <QApplication>

class ProgramApplication : public QApplication {
public:
    ProgramApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;
};

// The fatal end for an exception caught outside any handler (no component received it).
[[noreturn]] void AppExceptionOutsideHandlers(const std::exception* exception);
