#pragma once
// What the library window's opening, storing and import commands use of the windows around it:
// the main window with its reading view, the detection of authors and titles, and the dialog
// in which the user chooses files and folders to import. Each base answers "nothing" until the
// program puts the real one in place; tests put fakes there.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "options/shortcuts.h"
#include "common/text/wide_string.h"

class QivLibraryFile;
class QivOpt;
class QWidget;
class TAA_OpenFile;
namespace platform {
class Form;
}

// The main window and its reading view.
class LibraryMainWindow {
public:
    virtual ~LibraryMainWindow() = default;
    // 0 when the book opened in the reading view; 1 when it did not (the user has been told).
    virtual int OpenBookRecord(QivLibraryFile* /*record*/) { return 1; }
    // The book open in the reading view, or null.
    virtual QivLibraryFile* OpenBook() const { return nullptr; }
    // Where the Add File dialog starts; it keeps the folder of the dialog's last OK.
    virtual QivWideString LastImportFolder() const { return lastImportFolder_; }
    virtual void SetLastImportFolder(const QivWideString& folder) { lastImportFolder_ = folder; }
    virtual bool IsShown() const { return true; }
    // Brings the main window back on screen when it is not visible (from the tray when it was
    // minimised there).
    virtual void BringBack() {}
    // The Escape key of a long job: armed, it sets the pressed flag instead of acting.
    virtual void ArmEscape() { escapePressed_ = false; }
    virtual void DisarmEscape() { escapePressed_ = false; }
    virtual bool EscapePressed() const { return escapePressed_; }
    // The caption of the progress window of a save ("Saving").
    virtual std::u16string SavingCaption() const { return u"Saving"; }
    // The reading-time stopwatch, stopped while the library window is shown.
    virtual void StopReadingTimer() {}
    virtual void StartReadingTimer() {}
    // The Library button comes up when the library window closes (also when it closes itself).
    virtual void ReleaseLibraryButton() {}
    // The reading settings' characters per second.
    virtual int32_t CharactersPerSecond() const { return 50; }
    // The first shortcut code of a library action (0: none).
    virtual uint16_t LibraryShortcut(int action) const { return LibraryShortcutEntry(action).first; }
    // Both shortcut codes of a library action.
    virtual ShortcutEntry LibraryShortcutEntry(int action) const { return DefaultLibraryShortcuts[size_t(action)]; }
    // The main window itself, whose screen the library window opens on; null when none.
    virtual QWidget* Widget() const { return nullptr; }
    // The folder of the language files ("*.lng"), ending with a separator; empty when none.
    virtual QivWideString LanguagesFolder() const { return QivWideString(); }
    // Opens the shortcut editor on page (0 reader, 1 library); the library options ask for 1.
    virtual void EditShortcuts(int /*page*/) {}

protected:
    bool escapePressed_ = false;

private:
    QivWideString lastImportFolder_;
};

// The detection of authors and titles of a newly stored book. This base only splits a title
// of the form "Author. Title"; tests use it where the catalogue's detection would be in the way.
class BookDetection {
public:
    virtual ~BookDetection() = default;
    // Splits text at its first ". " into an author and a title (both trimmed); when the author
    // is not empty and the title has at least 3 characters sets both (title first) and returns
    // 0; otherwise changes nothing and returns 1.
    virtual int SetFromAuthorTitleText(QivLibraryFile& book, const QivWideString& text);
    // Author and title from the book's first paragraphs.
    virtual void DetectAuthorTitle(QivLibraryFile& /*book*/, platform::Form* /*owner*/, const std::u16string& /*caption*/) {}
    virtual void PutSurnamesFirst(QivLibraryFile& /*book*/) {}
    // Gives the book's author to the books whose first paragraphs begin with it.
    virtual void PropagateAuthorName(QivLibraryFile& /*book*/) {}
};

// The catalogue's detection, which the window uses unless a test puts another in place.
class CatalogueDetection : public BookDetection {
public:
    int SetFromAuthorTitleText(QivLibraryFile& book, const QivWideString& text) override;
    void DetectAuthorTitle(QivLibraryFile& book, platform::Form* owner, const std::u16string& caption) override;
    void PutSurnamesFirst(QivLibraryFile& book) override;
    void PropagateAuthorName(QivLibraryFile& book) override;
};

// A search dialog (the full one or the quick one): it fills the window's search criteria and
// closes with OK or Cancel. The base answers Cancel.
class LibrarySearchDialog {
public:
    virtual ~LibrarySearchDialog() = default;
    // Shows the dialog modally; true when it closed with OK. selectionMode: the window shows its
    // persistent selection ("Search among marked" is offered only then).
    virtual bool ShowSearch(bool /*selectionMode*/) { return false; }
    // The dialog reset (every criterion cleared, the fuzzy level back to 50), then each row's
    // text put in (a non-empty text switches its row on) with "Exact phrase" and "Fuzzy search"
    // ticked; rows are the criteria's textual rows.
    struct PresetRow {
        int row;
        QivWideString text;
    };
    virtual void Preset(const std::vector<PresetRow>& /*rows*/) {}
};

// What the user chose in the open-file dialog.
struct OpenFileChoice {
    bool ok = false;
    QivWideString folder;                  // the folder the dialog showed
    std::vector<QivWideString> selected;   // the chosen files and folders, in the list's order
    QivWideString filter;                  // ';'-separated upper-case extensions; empty: every file
};

// The dialog in which the user chooses files and folders to import; this base answers Cancel.
class OpenFileDialog {
public:
    virtual ~OpenFileDialog() = default;
    // Shows the dialog modally, starting in startFolder (empty: where it was last).
    virtual OpenFileChoice Show(const QivWideString& /*startFolder*/) { return {}; }
};

// The dialog over the program's open-file window.
std::unique_ptr<OpenFileDialog> MakeFormOpenFileDialog(TAA_OpenFile& form);

// The options dialog of the library: it edits a working copy of the library options.
class LibraryOptionsDialog {
public:
    virtual ~LibraryOptionsDialog() = default;
    // Shows the dialog modally over working; true on OK (working then holds the new options).
    // This base answers Cancel.
    virtual bool Edit(QivOpt& /*working*/) { return false; }
};

// The library's shortcut actions the window names.
enum LibraryAction : int {
    kActionEditBooks = 3,
    kActionSelect = 15,
    kActionDeselect = 16,
    kActionInvert = 17,
};
