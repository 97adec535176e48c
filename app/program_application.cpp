/*
 * Routes every exception that leaves an event handler to one fatal end. The catch branches in
 * notify hand the receiver and the exception to EndAt, which names the receiver in the report when
 * there is one.
 */
#include "app/program_application.h"

#include "app/error_log.h"

#include <exception>
#include <string>

namespace {

std::u16string MessageOf(const std::exception* exception) {
    if (exception == nullptr)
        return u"An exception of unknown type";
    return QString::fromUtf8(exception->what()).toStdU16String();
}

[[noreturn]] void EndAt(QObject* receiver, const std::exception* exception) {
    if (receiver == nullptr)
        AppExceptionOutsideHandlers(exception);
    const std::u16string name = receiver->objectName().toStdU16String();
    AppException(&name, MessageOf(exception));
}

}  // namespace

ProgramApplication::ProgramApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool ProgramApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        EndAt(receiver, &e);
    } catch (...) {
        // A thrown value outside std::exception carries no text, so null stands for it down to
        // MessageOf.
        EndAt(receiver, nullptr);
    }
}

void AppExceptionOutsideHandlers(const std::exception* exception) {
    AppException(nullptr, MessageOf(exception));
}
