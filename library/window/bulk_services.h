#pragma once
// What the library window's bulk commands (export, delete, group edit, percent, repack, copy,
// media export, save and close) use of the windows around them: the export dialog, the delete
// and edit dialogs, the audio and picture export windows, the import window's document
// converters and the main window's reading view. Each base answers "nothing" or Cancel until the
// program puts the real one in place; tests put fakes there.

#include <array>
#include <cstdint>
#include <string>

#include "common/text/wide_string.h"
#include "library/window/collection_compare.h"

class QivLibraryFile;
class QWidget;

// The values of the group edit dialog: shown as the books' common values, read back on OK.
struct BookEditFields {
    // The first of the books: its file name, size and first paragraphs are shown; null for none.
    QivLibraryFile* book = nullptr;
    QivWideString fileNames;  // the books' file names as they stand, shown only
    QivWideString title;
    QivWideString authors;   // one per line
    QivWideString category;  // one path per line
    QivWideString comments;
    QivWideString series;
    QivWideString number;
};

struct BookEditAnswer {
    bool ok = false;
    bool next = false;  // "OK+Next" or "Cancel+Next" closed the dialog
    BookEditFields values;
    bool titleModified = false;
    bool authorsModified = false;
    bool seriesModified = false;
    bool numberModified = false;
    bool categoryModified = false;
    bool commentsModified = false;
    bool AnyModified() const {
        return titleModified || authorsModified || seriesModified || numberModified || categoryModified ||
               commentsModified;
    }
};

class LibraryBulkServices {
public:
    // boxOwner: the window the error boxes stand over (the library window).
    explicit LibraryBulkServices(QWidget* boxOwner = nullptr) : boxOwner_(boxOwner) {}
    virtual ~LibraryBulkServices() = default;

    // ---- the export dialog and its batch
    // Shows the export dialog modally for first (the book it names); true on OK.
    virtual bool ShowExportDialog(QivLibraryFile* /*first*/) { return false; }
    // Exports one book as the dialog was set; a book that cannot be opened is passed over.
    virtual void ExportBooksBatch(QivLibraryFile* /*book*/) {}
    // After the last book of a batch (also one stopped by Escape): says which books were not
    // exported and why.
    virtual void ExportBatchEnded() {}
    // Ends the word processors the import's document converters may have started.
    virtual void QuitConverters() {}

    // ---- deleting
    // The reading settings' Confirmations switch.
    virtual bool Confirmations() const { return true; }
    // The delete dialog ("Delete to Recycle Bin" with it): true on Yes.
    virtual bool ConfirmDelete() { return false; }
    // The delete-to-recycle-bin switch as the dialog left it.
    virtual bool DeleteToTrash() const { return true; }
    // Closes book in the reading view when it is the open one (its reading state saved).
    virtual void CloseOpenBook(QivLibraryFile* /*book*/) {}

    // ---- the group edit dialog
    virtual BookEditAnswer EditBooks(const BookEditFields& /*shown*/, bool /*nextEnabled*/) { return {}; }

    // ---- the reading view, for the percent and repack commands
    // The text bounds [start, end) of book when it is the one open in the reading view.
    virtual bool OpenBookBounds(const QivLibraryFile* /*book*/, uint64_t& /*start*/, uint64_t& /*end*/) const {
        return false;
    }
    // Moves the reading view of the open book to position, the place of percent read (which
    // the book keeps until the reader moves on), and repaints it.
    virtual void GoToPercent(uint64_t /*position*/, int32_t /*percent*/) {}
    // Rewrites the book at level, closing and reopening it when it is being read; false when the
    // book file stayed as it was.
    virtual bool RecompressLibraryBook(QivLibraryFile* /*book*/, int /*level*/) { return false; }

    // ---- copy and media export
    // The folder browser under title: the chosen folder, or empty when the user cancelled.
    virtual QivWideString ChooseFolder(const std::u16string& /*title*/) { return {}; }
    // The audio options window: true on OK; then the job window: true when the job completed.
    virtual bool ShowAudioOptions() { return false; }
    virtual bool RunAudioJob() { return false; }
    // The audio window's "Turn off computer" box.
    virtual bool TurnOffAfterAudio() const { return false; }
    virtual bool ShowVideoOptions() { return false; }
    virtual bool RunVideoJob() { return false; }

    // ---- list exports and the comparison with a collection
    // The list export dialog for kind htmlMode (0 library index file, 1 HTML list): true on OK.
    virtual bool ShowListExportOptions(int32_t /*htmlMode*/) { return false; }
    // The list export's job window: writes the job-marked books as the dialog was set.
    virtual void RunListExport(int32_t /*htmlMode*/) {}
    // The comparison dialog: true on OK with comparison filled; otherwise its check boxes are put
    // back as they were when it opened.
    virtual bool CompareCollections(CollectionComparison& /*comparison*/) { return false; }

    // ---- the program
    // Saves the open book's reading state and the configuration.
    virtual void SaveAll() {}
    // Closes the main window, which runs the program's normal shut-down.
    virtual void CloseMainWindow() {}
    // Ends the session and turns the computer off.
    virtual void ShutDownComputer() {}
    // The change-case dialog: true on OK, with the styles of author, title, category, series,
    // number and comments (0 unchanged, 1 to 5 the styles).
    virtual bool ChooseCaseStyles(std::array<int32_t, 6>& /*styles*/) { return false; }
    // An error box with one OK button over the library window; the commands' reports of books
    // they could not change.
    virtual void ShowError(const std::u16string& text);

private:
    QWidget* boxOwner_;
};

// The reading position at percent (0 to 100) of a text spanning [start, end): start +
// floor((end - start - 1) x percent / 100); start for an empty text.
uint64_t PercentPosition(uint64_t start, uint64_t end, double percent);
