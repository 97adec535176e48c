// A program whose control "Foo" throws in its click handler, for the tests of the fatal end of an
// exception that nothing caught. Arguments: the log folder and what throws: "named" (the button
// "Foo"), "unnamed" (a button without a name) or "outside" (no handler: the program's start).
// The fatal box's text goes to standard output instead of a window.

#include "app/error_log.h"
#include "app/program_application.h"
#include "platform/forms/message_box.h"
#include "platform/ui_thread.h"

#include <QPushButton>
#include <QTest>

#include <cstdio>
#include <stdexcept>
#include <string>

namespace {

void BoxToStandardOutput(void*, const std::u16string& text) {
    std::printf("%s", QString::fromStdU16String(text).toStdString().c_str());
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3)
        return 2;
    const std::string kind = argv[2];
    platform::SetUiThread();
    platform::SetFatalBoxHandler(&BoxToStandardOutput, nullptr);
    SetErrorLogFolder(QivWideString::FromAnsiString(argv[1]));
    const std::runtime_error fault("Кнопка сломалась");
    if (kind == "outside")
        AppExceptionOutsideHandlers(&fault);
    ProgramApplication application(argc, argv);
    QPushButton button(QStringLiteral("Press"));
    if (kind == "named")
        button.setObjectName(QStringLiteral("Foo"));
    QObject::connect(&button, &QPushButton::clicked, [&] { throw fault; });
    button.show();
    QTest::mouseClick(&button, Qt::LeftButton);
    return 0;  // the click did not end the program
}
