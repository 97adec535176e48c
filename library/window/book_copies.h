#pragma once
// The library window's commands that copy and write book files: the chosen books of a collection
// into a folder (with a library index file), an outside library's books into the main library, a
// MyHomeLib catalogue's books to the import, the reset of the reading time, and the export of the
// source files the books keep.

#include <cstdint>

#include "common/text/wide_string.h"

class LibraryComponentHost;
class QivLibraryCollection;
class QivLibraryFile;

class BookCopies {
public:
    // Puts the component's texts into the host's table.
    explicit BookCopies(LibraryComponentHost& host);

    // "Copy the Books": the chosen books with a book file into a folder.
    void ToolButtonCopyClick();
    // "Copy the Books from the Collection": the chosen books of one collection into a folder.
    void CopytheBooksCollect1Click();
    // "Copy the Books from the External Library to Main Library": an outside library's books are
    // copied in, a MyHomeLib catalogue's books go to the import.
    void CopyfromExtLibrary1Click();
    // Copies the job-marked books into a folder the user chooses, with a library index file when
    // the folder has none; the books that could not be copied are named at the end.
    void CopyBooksToFolder(int32_t count);
    // Copies source to target through a temporary name, never replacing target; false (nothing
    // left behind) when the copy failed or target exists.
    static bool CopyFileNoReplace(const QivWideString& source, const QivWideString& target);

    // "Reset Reading Time" of the selected own-library books.
    void ResetReadTime1Click();
    // Empties the reading time of an own-library book and stores it; false when it could not be
    // stored (the book is then marked unavailable).
    bool ResetBookReadTime(QivLibraryFile* book);
    // "Export the Original Book": the source files the chosen books keep, into a folder.
    void ExportOriginalBook1Click();
    // Writes the source file the book keeps into folder (ending with a separator); false when
    // nothing could be written (nothing is left behind then).
    bool ExportOriginalOfBook(QivLibraryFile* book, const QivWideString& folder);

private:
    // A chosen book: marked under the persistent selection, else selected and listed.
    bool IsCandidate(const QivLibraryFile& book) const;
    // Job-marks the available chosen books of collection; their count.
    int32_t MarkCollectionTargets(const QivLibraryCollection& collection);
    void QueueCatalogueImports(QivLibraryCollection& collection);
    void CopyIntoLibrary(int32_t count);

    LibraryComponentHost& host_;
};
