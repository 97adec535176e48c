#pragma once
// The program's real windows in a benchmark's process: the application object, and the windows
// made from the program's window table with a program folder of their own (the build's language
// files linked in), a books folder and a private runtime folder.

#include <sys/stat.h>

#include <QApplication>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app/main_form.h"
#include "app/program_forms.h"
#include "app/program_state.h"
#include "platform/forms/qt_ui_thread.h"
#include "platform/native_path.h"
#include "program/program_windows.h"
#include "tests/support/test_files.h"

namespace benchprogram {

// The benchmark's application object (QApplication or a class of the benchmark's over it), made
// once with the joiner of the program's UI thread; offscreen unless QT_QPA_PLATFORM names a
// platform.
template <class Application>
Application& MakeApplication() {
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static auto* app = new Application(argc, argv);
    static auto* ui = new platform::QtUiThread;
    (void)ui;
    return *app;
}

inline QivWideString Wide(const std::string& native) {
    return QivWideString(std::u16string_view(platform::FromNativePath(native)));
}

// The windows, made but not shown: showing the main window runs the start-up continuation.
// importName, when given, is a file of the folder that the start-up imports ("/IMPORT=").
struct ProgramWindows {
    explicit ProgramWindows(const std::string& importName = {}) {
        namespace fs = std::filesystem;
        fs::create_directories(dir / "prog");
        fs::create_directories(dir / "run");
        fs::create_directories(dir / "tmp");
        chmod((dir / "run").c_str(), 0700);
        setenv("XDG_RUNTIME_DIR", (dir / "run").c_str(), 1);
        fs::create_directory_symlink(QIV_LANGUAGE_DIR, dir / "prog/Languages");
        startup.arguments = {u"/BOOKS_PATH=" + platform::FromNativePath(dir / "books")};
        if (!importName.empty())
            startup.arguments.push_back(u"/IMPORT=" + platform::FromNativePath(dir / importName));
        startup.environment = {Wide(dir / "prog/lumivexaranthos"), Wide(dir / "data"), Wide("reader"),
                               Wide(dir / "tmp")};
        forms = std::make_unique<ProgramForms>();
        forms->startup = &startup;
        FirstShowingPending = true;
        MakeForms(*forms, ProgramFormTable());
    }
    ~ProgramWindows() {
        if (forms && forms->main) {
            forms->main->close();
            forms->main->reader->CloseBook();
        }
        forms.reset();
        NoSaveFlag = true;
    }
    ProgramWindows(const ProgramWindows&) = delete;
    ProgramWindows& operator=(const ProgramWindows&) = delete;

    TAA_Main& Main() { return *forms->main; }

    testsupport::TempDir dir;
    StartupContext startup;
    std::unique_ptr<ProgramForms> forms;
};

}  // namespace benchprogram
