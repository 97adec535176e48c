#pragma once
// The program's windows made from its window table in a fresh set of folders, after a new user's
// start without the main window's first showing: the scan of the book folder has filed the own
// library, so books the test writes join it. Saving stays off unless the test allows it.

#include "app/main_form.h"
#include "app/program_forms.h"
#include "app/program_state.h"
#include "program/program_windows.h"
#include "tests/support/test_files.h"
#include "tests/support/wide_text.h"

#include <filesystem>
#include <memory>

namespace testprogram {

// The first window of the table's making that is a Window; null when none is.
template <typename Window>
Window* Made(ProgramForms& forms) {
    for (const std::unique_ptr<platform::Form>& made : forms.made)
        if (auto* window = dynamic_cast<Window*>(made.get()))
            return window;
    return nullptr;
}

enum class Saving { kOff, kOn };

struct NewUserProgram {
    explicit NewUserProgram(Saving saving = Saving::kOff) {
        std::filesystem::create_directories(dir.Path() / "prog");
        std::filesystem::create_directories(dir.Path() / "tmp");
        startup.environment = {testsupport::WidePath(dir / "prog/lumivexaranthos"),
                               testsupport::WidePath(dir / "data"), QivWideString(u"reader"),
                               testsupport::WidePath(dir / "tmp")};
        forms.startup = &startup;
        MakeForms(forms, ProgramFormTable());
        TAA_Main& main = *forms.main;
        PlaceLibraryWindow(main.configuration().config, *forms.library, *forms.import, main.options,
                           main.configuration().Limits());
        main.startupSteps->ScanBookFolder();
        main.configuration().RestoreLibraryView();
        FirstShowingPending = false;
        if (saving == Saving::kOn)
            NoSaveFlag = false;
        savingAllowed = saving == Saving::kOn;
    }
    ~NewUserProgram() {
        FirstShowingPending = true;
        if (savingAllowed)
            NoSaveFlag = true;
    }
    NewUserProgram(const NewUserProgram&) = delete;
    NewUserProgram& operator=(const NewUserProgram&) = delete;

    bool savingAllowed = false;
    testsupport::TempDir dir;
    StartupContext startup;
    ProgramForms forms;
};

}  // namespace testprogram
