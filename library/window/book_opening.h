#pragma once
// The library window's opening of a book in the reading view (an outside book first made a
// record of the main library) and the filing of imported book files into the main collection,
// with the list on display kept in step.

#include <cstdint>

#include "common/text/wide_string.h"
#include "import/new_book_writer.h"

class LibraryComponentHost;
class QivLibraryFile;

class BookOpening {
public:
    explicit BookOpening(LibraryComponentHost& host);

    // "Read the Book": opens the book of the grid's selected row; with none, says so.
    void ToolButtonOpenClick();
    // The open command for the book of a grid row (row 0 is the heading row).
    void OpenBookAtRow(int32_t row);
    // Opens the book stored last (the clipboard monitor's step after the clipboard command).
    void OpenLastImported();
    // Files a book file into the main collection with its texts cleaned and lists it when it
    // belongs to the selected node; the new record, or null.
    QivLibraryFile* StoreImportedBook(bool existing, bool keepAmpersands, const QivWideString& path,
                                      QivWideString authors, QivWideString title, const QivWideString& comments,
                                      const QivWideString& language, QivWideString series, bool saveNow);
    // The import's filing table, filled with this component.
    ImportedBookStore StoreTable();
    // Lists or unlists one book as the selected node's list builder would.
    void UpdateBookInView(QivLibraryFile* book);
    // The import window over its queued jobs, if any.
    void ShowImportWindow();
    // After an import: "Last books" with the book stored last current and in view.
    void ShowNewestImport();
    // The import window over its queued jobs, then "Last books" listed from its first row.
    void ImportQueuedBooks();

    QivLibraryFile* storedLast = nullptr;  // not owned

private:
    // No long job runs and the window is not closing for the program's end.
    bool OpeningAllowed() const;
    // The grid's selected row: the first selected listed book's; 0 (the heading row) when no
    // book is selected (a current book without the selection's colour is not chosen).
    int32_t SelectedRow();
    // The record an outside book becomes in the main library, or null.
    QivLibraryFile* BookToOpen(QivLibraryFile* book);
    // Opens a record of the main collection in the reading view (steps after the library
    // window has chosen it).
    void OpenRecord(QivLibraryFile* record);

    LibraryComponentHost& host_;
};
