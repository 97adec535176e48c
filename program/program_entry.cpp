#include "program/program_entry.h"

#include "app/instance.h"
#include "app/main_form.h"
#include "app/program_application.h"
#include "app/program_state.h"
#include "app/program_values.h"
#include "app/splash.h"
#include "app/startup_time.h"
#include "platform/forms/qt_ui_thread.h"
#include "platform/native_path.h"

#include <cstdio>
#include <exception>
#include <memory>

namespace {

void SayOnStandardError(const std::string& text) {
    std::fprintf(stderr, "Lumivexaranthos Professional: %s\n", text.c_str());
    std::fflush(stderr);
}

int RunWindows(int argc, char** argv, const StartupContext& startup, const FormTable& table) {
    ProgramApplication application(argc, argv);
    QApplication::setApplicationName(QString::fromStdU16String(kProgramTitle));
    platform::QtUiThread uiThread;
    platform::SetActiveLanguage(kInterfaceLanguage);
    try {
        auto splash = std::make_unique<TAA_Splash>();
        splash->show();
        splash->repaint();
        QApplication::processEvents();
        ProgramForms forms;
        forms.startup = &startup;
        MakeForms(forms, table);
        splash.reset();
        WatchFirstBookFrame(*forms.main);
        forms.main->show();
        return QApplication::exec();
    } catch (const std::exception& e) {
        AppExceptionOutsideHandlers(&e);
    } catch (...) {
        AppExceptionOutsideHandlers(nullptr);
    }
}

}  // namespace

int HandOverToRunningCopy(const ProgramArguments& arguments, int timeoutMs) {
    const std::vector<QivWideString> notTaken = ForwardImportToInstance(arguments, timeoutMs);
    for (const QivWideString& path : notTaken)
        SayOnStandardError("the running copy did not take the file to import: " + platform::ToNativePath(path.View()));
    return notTaken.empty() ? 0 : kFatalExitCode;
}

int RunProgram(int argc, char** argv, const FormTable& table) {
    StartupContext startup{ReadProgramArguments(argc, argv), SystemFolderEnvironment()};
    InstanceFlag flag;
    if (!IsMultiInstanceSwitch(startup.arguments)) {
        switch (flag.Create()) {
        case InstanceFlag::kMadeNow:
            break;
        case InstanceFlag::kLivedAlready:
            return HandOverToRunningCopy(startup.arguments);
        case InstanceFlag::kFailed:
            SayOnStandardError("cannot tell whether a copy runs already: the instance flag cannot be made");
            return kFatalExitCode;
        }
    }
    return RunWindows(argc, argv, startup, table);
}
