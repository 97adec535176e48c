// The library window's opening of a book in the reading view, and the filing of new book files
// into the main collection so that the list on display stays in step.

#include "library/window/book_opening.h"

#include "common/text/text_utils.h"
#include "common/text/wide_text.h"
#include "import/import_window.h"
#include "catalogue/catalogue_texts.h"
#include "catalogue/library_file.h"
#include "catalogue/library_options.h"
#include "library/window/book_list.h"
#include "library/window/bulk_services.h"
#include "library/window/library_component_host.h"
#include "library/window/library_services.h"
#include "platform/forms/form.h"
#include "platform/forms/message_box.h"

namespace {

// Stands between a file and the member inside it in a book's source names. BookToOpen skips it as
// three units, so its length and that number must change together.
constexpr char16_t kSourceSeparator[] = u" | ";

QivWideString CutAtZero(const QivWideString& text) {
    const std::u16string_view view = text.View();
    // Without a zero unit find gives npos, and substr then keeps the whole text.
    return QivWideString(view.substr(0, view.find(u'\0')));
}

// The author lines as the import hands them in: without '&' unless kept, runs of blanks as one,
// without '\', empty lines and lines that repeat an earlier one in any letter case.
QivWideString CleanImportedAuthors(const QivWideString& authors, bool keepAmpersands) {
    // Ampersands go first so that the blanks around them are collapsed afterwards: "A & B" becomes
    // "A  B" and then "A B". In the other order the double blank would stay.
    QivWideString text = keepAmpersands ? authors : StrRemoveChar(authors, u'&');
    return CutAtZero(RemoveDuplicateLines(StrCollapseSpaces(text)));
}

QivWideString CleanImportedTitle(const QivWideString& title) {
    return CutAtZero(StrTrim(StrCollapseSpaces(title)));
}

QivLibraryFile* StoreThroughOpening(void* opening, bool existing, bool keepAmpersands, const QivWideString& path,
                                    const QivWideString& authors, const QivWideString& title,
                                    const QivWideString& comments, const QivWideString& language,
                                    const QivWideString& series, bool saveNow) {
    // The pointer must be the BookOpening that StoreTable put into the table, as the cast cannot
    // check it.
    return static_cast<BookOpening*>(opening)->StoreImportedBook(existing, keepAmpersands, path, authors, title,
                                                                 comments, language, series, saveNow);
}

// The kinds of nodes whose list a stored book can join or leave; the grid of the last two is
// not refreshed here.
bool FollowsStoredBooks(int32_t kind) {
    switch (kind) {
        case kNodeAllBooks: case kNodeLastBooks: case kNodeAuthors: case kNodeAuthorUnknown: case kNodeAuthor:
        case kNodeCategories: case kNodeCategoryUnknown: case kNodeCategory: case kNodeFound: case kNodeLastRead:
        case kNodeSuspicious: case kNodeMarked: return true;
        default: return false;
    }
}

}  // namespace

BookOpening::BookOpening(LibraryComponentHost& host) : host_(host) {}

// ---- filing imported books ----------------------------------------------------------------------

ImportedBookStore BookOpening::StoreTable() { return {this, &StoreThroughOpening}; }

// Creates the record for the path, fills in the cleaned texts, lets the detection work on them and
// then brings the list on display up to date. Empty texts are not written, so they do not
// overwrite what the record holds. Saving to disk happens at once only when saveNow is set.
QivLibraryFile* BookOpening::StoreImportedBook(bool existing, bool keepAmpersands, const QivWideString& path,
                                               QivWideString authors, QivWideString title,
                                               const QivWideString& comments, const QivWideString& language,
                                               QivWideString series, bool saveNow) {
    QivLibrary& library = host_.Library();
    QivLibraryFile* book = library.AddBookFile(path);
    // Set before the null test, so a failed filing also clears it and OpenLastImported does not
    // open an earlier book by mistake.
    storedLast = book;
    if (!book) return nullptr;
    if (existing) book->SetLastAccess(CatalogueDateTextNow());
    authors = CleanImportedAuthors(authors, keepAmpersands);
    title = CleanImportedTitle(title);
    BookDetection& detection = host_.Detection();
    if (!authors.IsEmpty()) book->SetAuthors(authors);
    if (!title.IsEmpty()) {
        // A title that comes without authors may hold both, so the detection tries to split it
        // first: "Smith. Long Road" gives the author "Smith" and the title "Long Road". A nonzero
        // result means no split was made, and the whole text becomes the title. With authors
        // given, the split is not tried.
        if (!authors.IsEmpty() || detection.SetFromAuthorTitleText(*book, title) != 0) book->SetTitle(title);
    }
    if (!comments.IsEmpty()) book->SetComments(comments);
    if (!language.IsEmpty()) book->SetLanguage(language);
    series = StrTrim(series);
    if (!series.IsEmpty()) book->SetSeries(series);
    // Runs once the import's own texts are in the record, and before UpdateBookInView, which tests
    // the authors and series as they finally stand.
    detection.DetectAuthorTitle(*book, &host_.Owner(), host_.Owner().GetText("Text01"));
    detection.PutSurnamesFirst(*book);
    UpdateBookInView(book);
    if (saveNow) library.SaveChangedFiles(&host_.Owner(), host_.MainWindow().SavingCaption());
    library.previewBook = nullptr;
    host_.RepaintGrid();
    return book;
}

void BookOpening::UpdateBookInView(QivLibraryFile* book) {
    const QivLibraryIndexItem* entry = host_.SelectedNodeEntry();
    // Nodes outside FollowsStoredBooks, such as duplicates or a collection, keep their list as it
    // is until it is built again.
    if (!book || !entry || !FollowsStoredBooks(entry->number)) return;
    QivLibrary& library = host_.Library();
    const int32_t hierarchy = LibraryOptions(library.libraryOptions).AuthorHierarchy();
    // Uses the same hierarchy option and services as the full build, so that the book lands where
    // a rebuild of the node would put it.
    if (BookBelongsToNode(*book, *entry, hierarchy, host_.ListServices()))
        library.AddToView(book);
    else
        library.RemoveBookFromView(book);
    if (entry->number != kNodeSuspicious && entry->number != kNodeMarked) host_.RefreshBookGrid();
}

void BookOpening::ShowImportWindow() {
    TAA_Import* importWindow = host_.ImportWindow();
    // With no queued jobs the window stays closed. BookToOpen reads the window's storedLast right
    // after this call and so relies on the modal run being over by then.
    if (importWindow && importWindow->queue.count > 0) importWindow->ImportModal();
}

void BookOpening::ShowNewestImport() {
    // The pointer is taken before the node changes; the node comes before the book, so that the
    // list holding it is shown when it is selected.
    QivLibraryFile* newest = storedLast;
    host_.SelectFixedNode(kNodeLastBooks);
    host_.SelectBook(newest);
}

void BookOpening::ImportQueuedBooks() {
    ShowImportWindow();
    host_.ShowTreePage(LibraryTree::Other);
    host_.SelectFixedNode(kNodeLastBooks);
    // Row 0 is shown only when the list has a book.
    if (host_.Library().viewCount > 0) host_.ShowGridRow(0);
}

// ---- the open command ---------------------------------------------------------------------------

int32_t BookOpening::SelectedRow() {
    QivLibrary& library = host_.Library();
    // The rows are counted from the index, which BuildBookList and others leave empty after a
    // change, so it is built before the walk.
    library.BuildViewIndex();
    // The first selected book in view order wins when several are selected. Its position counts
    // from 0 and grid rows from the heading, hence the 1 added; 0 is left to mean that none is
    // selected.
    for (const QivLibraryFile* book : library.viewIndex)
        if (book->selected) return book->viewPosition + 1;
    return 0;
}

bool BookOpening::OpeningAllowed() const {
    // A long job may be rewriting the book that the reader would give up or take up.
    return !host_.LongJobRunning() && !host_.ShutdownMarked();
}

void BookOpening::ToolButtonOpenClick() {
    if (!OpeningAllowed()) return;
    const int32_t row = SelectedRow();
    if (row < 1) {
        platform::MessageDlg(host_.Owner().GetText("TextNoBookSelected"), platform::DialogType::Information,
                             platform::kButtonOk, &host_.Owner());
        return;
    }
    OpenBookAtRow(row);
}

void BookOpening::OpenBookAtRow(int32_t row) {
    QivLibrary& library = host_.Library();
    // Grid row 1 is the first book, index 0; the heading row gives -1 and is turned away by the
    // next test.
    const int32_t index = row - 1;
    if (index < 0 || index >= library.viewCount) return;
    library.BuildViewIndex();
    // Checked here as well as in ToolButtonOpenClick, because this method is public and can be
    // called without the button.
    if (size_t(index) >= library.viewIndex.size() || !OpeningAllowed()) return;
    QivLibraryFile* record = BookToOpen(library.viewIndex[size_t(index)]);
    // Whatever BookToOpen returns, only a record of the own library goes on to the reader.
    if (!record || record->CollectionKind() != QivLibraryCollection::kOwnLibrary) return;
    OpenRecord(record);
}

// Turns the listed book into one the reader can open. A mounted folder's book is replaced by its
// library copy, a book list's entry is imported from its source, and any other book is returned as
// it is, leaving OpenBookAtRow to check its collection.
QivLibraryFile* BookOpening::BookToOpen(QivLibraryFile* book) {
    switch (book->CollectionKind()) {
        case QivLibraryCollection::kMountedFolder: {
            // The book is read from a copy in the main library, made at its first opening; a
            // failed copy is said.
            if (QivLibraryFile* copy = host_.FindLibraryCopy(*book)) return copy;
            QivLibraryFile* copy = host_.CopyBookIntoLibrary(book->path, true);
            if (!copy)
                host_.Bulk().ShowError(host_.Owner().GetText("TextCopyFailed") + u"\r\n" + book->path.ToWideString());
            return copy;
        }
        case QivLibraryCollection::kBookList: {
            TAA_Import* importWindow = host_.ImportWindow();
            if (book->sourceNames.IsEmpty() || !importWindow) return nullptr;
            const std::u16string_view names = book->sourceNames.View();
            const size_t bar = names.find(kSourceSeparator);
            QivImportFileQueueItem* job = importWindow->queue.Append();
            // "a.zip | b.txt" gives the path "a.zip" and the member filter "b.txt". Without the
            // separator bar is npos, so the whole text is the path and no filter is set.
            job->path = QivWideString(names.substr(0, bar));
            if (bar != names.npos) job->memberFilter = QivWideString(names.substr(bar + 3));
            job->kind = kImportJobFile;
            // Cleared before the run, so that a value found afterwards comes from this import; if
            // nothing was stored it stays null and no book is opened.
            importWindow->storedLast = nullptr;
            ShowImportWindow();
            return importWindow->storedLast;
        }
        default: return book;
    }
}

void BookOpening::OpenRecord(QivLibraryFile* record) {
    host_.Owner().close();
    LibraryMainWindow& mainWindow = host_.MainWindow();
    // The book is already in the reader: with the library window closed nothing is left to do, and
    // the record's marks and dates stay as they are.
    if (record == mainWindow.OpenBook()) return;
    const bool failed = mainWindow.OpenBookRecord(record) != 0;
    // Set from the result both ways, so a successful opening also removes an earlier unavailable
    // mark.
    record->SetUnavailable(failed);
    record->SetLastRead(CatalogueDateTextNow());
}

void BookOpening::OpenLastImported() {
    if (storedLast && OpeningAllowed()) OpenRecord(storedLast);
}
