#pragma once
// A made-up program environment for building the main window in a test.

#include "app/main_form.h"
#include "app/program_forms.h"
#include "app/program_state.h"
#include "config_fakes.h"
#include "tests/support/event_wait.h"
#include "tests/support/test_files.h"
#include "view/page_painters.h"
#include "view/reading_view.h"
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
        main->startupSteps->LoadSettingsDefaults();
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

// Runs the event loop until the chosen skin of one kind is loaded and shown: the view is in that
// kind's mode and the task dispatcher holds no background still being scaled. False when that
// does not happen within the wait.
inline bool WaitForSkinShown(TAA_Main& main, bool bookSkin) {
    const auto shown = [&main, bookSkin] {
        if (main.options.BookMode != (bookSkin ? 1 : 0))
            return false;
        const ViewSkin& skin = bookSkin ? main.view->painters().bookSkin : main.view->painters().scrollSkin;
        if (skin.state != 2)
            return false;
        QivSpinLockGuard guard;
        main.pool.Lock(guard);
        const bool jobsLeft = !main.pool.disps.empty();
        SpinLockRelease(guard);
        return !jobsLeft && main.pool.busyWorkers.load() == 0;
    };
    const bool done = testsupport::WaitFor(shown, 60000);
    QCoreApplication::processEvents();
    return done;
}

}  // namespace apptest
