#pragma once
// A made-up program environment for building the main window in a test.

#include "app/main_form.h"
#include "app/program_forms.h"
#include "app/program_state.h"
#include "config_fakes.h"
#include "tests/support/test_files.h"
#include "view/scroll_surface.h"

#include <gtest/gtest.h>

#include <QString>
#include <QTest>

#include <filesystem>

namespace apptest {

inline QivWideString W(const std::string& utf8) {
    return QivWideString(std::u16string_view(QString::fromStdString(utf8).toStdU16String()));
}

struct MainWindowRig {
    testsupport::TempDir dir;
    StartupContext startup;
    ProgramForms forms;
    explicit MainWindowRig(ProgramArguments arguments = {}) {
        std::filesystem::create_directories(dir / "prog");
        testsupport::WriteAll(dir / "prog/Log.txt", "an old log");
        startup.arguments = std::move(arguments);
        startup.environment = {W(dir / "prog/lumivexaranthos"), W(dir / "data"), W("reader"), W(dir / "tmp")};
        forms.startup = &startup;
    }
};

// The main window shown and active over a fake library window, its settings loaded, without
// the start-up continuation (its frame loop would run until the end).
struct ShownMainWindow {
    MainWindowRig rig;
    FakeLibraryWindow library;
    std::unique_ptr<TAA_Main> main;

    ShownMainWindow() {
        rig.forms.library = &library;
        main = std::make_unique<TAA_Main>(rig.forms);
        static_cast<MainWindowStartup&>(*main).LoadSettingsDefaults();
        FirstShowingPending = false;
        main->show();
        main->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(main.get()));
        main->Surface->setFocus();
    }
    ~ShownMainWindow() {
        main->hide();
        main.reset();
    }
    ShownMainWindow(const ShownMainWindow&) = delete;
    ShownMainWindow& operator=(const ShownMainWindow&) = delete;
};

}  // namespace apptest
