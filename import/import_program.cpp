/*
 * Builds the import window with the objects it depends on, and the archive dialogs it asks
 * through. The window knows the program only through a host adapter, which reads the main form and
 * the library window anew at each call and keeps no copy of a setting. MakeImportWindow looks the
 * dialogs up in forms.made once and stores plain pointers, so they have to be made first.
 */
#include "import/import_program.h"

#include "app/main_form.h"
#include "app/upper_windows.h"
#include "import/archives/archive_dialogs.h"
#include "import/format_importers.h"
#include "import/import_window.h"
#include "catalogue/catalogue.h"
#include "platform/forms/message_box.h"

namespace {

class ProgramImportHost final : public ImportHost {
public:
    explicit ProgramImportHost(ProgramForms& forms) : forms_(forms) {}

    QivWideString LanguagesFolder() const override { return forms_.main->configuration().folders.languages; }
    QivWideString TemporaryFolder() const override { return forms_.main->configuration().folders.temporary; }
    QivWideString BooksFolder() const override { return forms_.main->configuration().folders.books; }
    int64_t DiskCacheBytes() const override { return forms_.main->options.GetDiskCacheBytes(); }
    QivOpt* LibraryOptions() override {
        // Null while there is no library window; TAA_Import::Options then falls back to its own
        // noOptions_ record.
        return forms_.library ? &forms_.library->Library().libraryOptions : nullptr;
    }
    void ArmEscape() override {
        // A press left from before the run is cleared first, or CancelRequested would cancel the
        // new run at its first poll.
        forms_.main->escapePressed = false;
        forms_.main->escapeArmed = true;
    }
    void DisarmEscape() override {
        forms_.main->escapePressed = false;
        forms_.main->escapeArmed = false;
    }
    bool EscapePressed() const override { return forms_.main->escapePressed; }
    void ShowErrorSummary(const std::u16string& text) override {
        platform::MessageDlg(text, platform::DialogType::Error, platform::kButtonOk);
    }
    platform::ModalResult ShowMessageBox(const std::u16string& text, platform::DialogType type,
                                         unsigned buttons) override {
        return platform::MessageDlg(text, type, buttons);
    }

private:
    // Held by reference, so the forms record has to outlive the import window.
    ProgramForms& forms_;
};

// A window made earlier from the table, or null.
template <class Window>
Window* MadeWindow(ProgramForms& forms) {
    // An empty slot casts to null and is passed over; the first match wins.
    for (const std::unique_ptr<platform::Form>& form : forms.made)
        if (auto* window = dynamic_cast<Window*>(form.get()))
            return window;
    return nullptr;
}

}  // namespace

platform::Form* MakeImportWindow(ProgramForms& forms, const char*) {
    auto* host = new ProgramImportHost(forms);
    auto* window = new TAA_Import(*host);
    // The importers fill the window's dispatch; the library window fills their filing table.
    auto* importers = new FormatImporters(*host);
    window->dispatch = importers;
    importers->sharedValues = &forms.main->sharedValues;
    // The archive dialogs come before the import window in the table.
    window->files = MadeWindow<TAA_Files>(forms);
    window->password = MadeWindow<TAA_Password>(forms);
    // The host and the importers live as long as the window that uses them.
    QObject::connect(window, &QObject::destroyed, [host, importers] {
        // Qt emits destroyed from the QObject base destructor, when ~TAA_Import has already run,
        // so the window's host reference holds to its end. The importers were built on the host
        // and go before it.
        delete importers;
        delete host;
    });
    forms.import = window;
    return window;
}

platform::Form* MakeFilesDialog(ProgramForms&, const char*) {
    return new TAA_Files;
}

platform::Form* MakePasswordDialog(ProgramForms&, const char*) {
    return new TAA_Password;
}
