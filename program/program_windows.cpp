#include "program/program_windows.h"

#include <QToolButton>

#include "app/main_form.h"
#include "app/open_file_form.h"
#include "import/formats/format_importers.h"
#include "import/formats/import_program.h"
#include "import/formats/import_window.h"
#include "library/dialogs/find_dialog.h"
#include "library/dialogs/find_simple_dialog.h"
#include "library/window/library_window.h"
#include "program/stand_in_forms.h"

namespace {

// The main window and its reading view as the library window's commands use them.
class ProgramLibraryMain final : public LibraryMainWindow {
public:
    explicit ProgramLibraryMain(TAA_Main& main) : main_(main) {}

    int OpenBookRecord(QivLibraryFile* record) override { return main_.reader->OpenBookRecord(record); }
    QivLibraryFile* OpenBook() const override { return main_.reader->OpenBook(); }
    bool IsShown() const override { return main_.isVisible() && !main_.isMinimized(); }
    void BringBack() override { main_.BringBack(); }
    void ArmEscape() override {
        main_.escapePressed = false;
        main_.escapeArmed = true;
    }
    void DisarmEscape() override { main_.escapePressed = main_.escapeArmed = false; }
    bool EscapePressed() const override { return main_.escapePressed; }
    std::u16string SavingCaption() const override { return main_.GetText("Saving"); }
    void StopReadingTimer() override { main_.reader->StopReadingTimer(); }
    void StartReadingTimer() override { main_.reader->StartReadingTimer(); }
    void ReleaseLibraryButton() override { main_.chrome().ToolButtonLibrary->setChecked(false); }
    int32_t CharactersPerSecond() const override { return main_.options.CharsPerSec; }
    ShortcutEntry LibraryShortcutEntry(int action) const override {
        return main_.configuration().config.shortcuts.library[size_t(action)];
    }
    // The Add File folder is the configuration's (ID 20), kept across starts.
    QivWideString LastImportFolder() const override { return main_.configuration().config.lastAddFolder; }
    void SetLastImportFolder(const QivWideString& folder) override {
        main_.configuration().config.lastAddFolder = folder;
    }
    QWidget* Widget() const override { return &main_; }

private:
    TAA_Main& main_;
};

// Makes TAA_Library and fills the library form variable; the window opens books in the main
// window.
platform::Form* MakeLibraryWindow(ProgramForms& forms, const char*) {
    auto* window = new TAA_Library;
    forms.library = window;
    if (forms.main) {
        auto* main = new ProgramLibraryMain(*forms.main);
        window->mainWindow = main;
        QObject::connect(window, &QObject::destroyed, [main] { delete main; });
    }
    return window;
}

// The import window, made after the library window: its importers file new books through the
// library window.
platform::Form* MakeImportWindowForLibrary(ProgramForms& forms, const char* className) {
    platform::Form* form = MakeImportWindow(forms, className);
    auto* import = static_cast<TAA_Import*>(form);
    auto* library = dynamic_cast<TAA_Library*>(forms.library);
    if (!library) return form;
    library->importWindow = import;
    if (auto* importers = dynamic_cast<FormatImporters*>(import->dispatch)) importers->store = library->StoreTable();
    return form;
}

// The search dialog over the library window's criteria; the window opens it from Find.
platform::Form* MakeLibFind(ProgramForms& forms, const char* className) {
    auto* library = dynamic_cast<TAA_Library*>(forms.library);
    if (!library) return new StandInForm(className);
    auto* dialog = new TAA_LibFind(library->searchCriteria, &library->library);
    library->findDialog = dialog;
    return dialog;
}

// The quick search over the search dialog made before it; the window opens it from Simple Search.
platform::Form* MakeLibFindSimple(ProgramForms& forms, const char* className) {
    auto* library = dynamic_cast<TAA_Library*>(forms.library);
    TAA_LibFind* full = library ? dynamic_cast<TAA_LibFind*>(library->findDialog) : nullptr;
    if (!full) return new StandInForm(className);
    auto* dialog = new TAA_LibFindSimple(*full);
    library->findSimpleDialog = dialog;
    return dialog;
}

// The open-file window, made after the library window, is the one its Add File command shows.
platform::Form* MakeOpenFileForLibrary(ProgramForms& forms, const char*) {
    auto* openFile = new TAA_OpenFile;
    forms.openFile = openFile;
    if (auto* library = dynamic_cast<TAA_Library*>(forms.library)) library->UseOpenFileForm(*openFile);
    return openFile;
}

}  // namespace

FormTable ProgramFormTable() {
    FormTable table = DefaultFormTable();
    // The import layer's windows: the archive dialogs come before the import window.
    ReplaceFormMaker(table, "TAA_Files", &MakeFilesDialog);
    ReplaceFormMaker(table, "TAA_Password", &MakePasswordDialog);
    ReplaceFormMaker(table, "TAA_Import", &MakeImportWindowForLibrary);
    // The library window's layer.
    ReplaceFormMaker(table, "TAA_Library", &MakeLibraryWindow);
    ReplaceFormMaker(table, "TAA_LibFind", &MakeLibFind);
    ReplaceFormMaker(table, "TAA_LibFindSimple", &MakeLibFindSimple);
    ReplaceFormMaker(table, "TAA_OpenFile", &MakeOpenFileForLibrary);
    return table;
}
