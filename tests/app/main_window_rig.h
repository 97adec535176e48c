#pragma once
// A made-up program environment for building the main window in a test.

#include "app/program_forms.h"
#include "app/program_state.h"
#include "tests/support/test_files.h"

#include <QString>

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

}  // namespace apptest
