// Opening a book of the library in the reading view, and filing new book files into the main
// collection so that the list on display stays in step.

#include <QTableView>
#include <QTreeWidget>

#include "common/text/text_utils.h"
#include "common/text/wide_text.h"
#include "import/import_window.h"
#include "import/new_book_writer.h"
#include "catalogue/catalogue_texts.h"
#include "catalogue/library_file.h"
#include "catalogue/library_options.h"
#include "library/window/library_window.h"
#include "platform/forms/message_box.h"

namespace {

// BookToOpen steps over this separator with bar + 3, so a change of its length has to be made
// there too.
constexpr char16_t kSourceSeparator[] = u" | ";

QivWideString CutAtZero(const QivWideString& text) {
    const std::u16string_view view = text.View();
    return QivWideString(view.substr(0, view.find(u'\0')));
}

// The author lines as the import hands them in: without '&' unless kept, runs of blanks as one,
// without '\', empty lines and lines that repeat an earlier one in any letter case.
QivWideString CleanImportedAuthors(const QivWideString& authors, bool keepAmpersands) {
    // '&' goes before the blanks are collapsed, because its removal leaves two of them side by
    // side: "A & B" becomes "A  B" and then "A B". Duplicates are looked for last, when lines that
    // differed only in such runs have become equal.
    QivWideString text = keepAmpersands ? authors : StrRemoveChar(authors, u'&');
    return CutAtZero(RemoveDuplicateLines(StrCollapseSpaces(text)));
}

QivWideString CleanImportedTitle(const QivWideString& title) {
    return CutAtZero(StrTrim(StrCollapseSpaces(title)));
}

// The plain function behind StoreTable. The cast holds only because StoreTable puts a TAA_Library
// pointer into the void pointer; a pointer to one of its bases could carry another address.
QivLibraryFile* StoreThroughWindow(void* window, bool existing, bool keepAmpersands, const QivWideString& path,
                                   const QivWideString& authors, const QivWideString& title,
                                   const QivWideString& comments, const QivWideString& language,
                                   const QivWideString& series, bool saveNow) {
    return static_cast<TAA_Library*>(window)->StoreImportedBook(existing, keepAmpersands, path, authors, title,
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

// Splits at the first ". " and returns 0 when the book was changed, 1 when the text does not fit.
// Every refusal comes before the first setter, so the book is then untouched. "Homer. The Iliad"
// has its dot at 5, which gives "Homer" and, from unit 7, "The Iliad"; "Homer. It" is refused
// because its title is shorter than three units.
int BookDetection::SetFromAuthorTitleText(QivLibraryFile& book, const QivWideString& text) {
    const std::u16string_view view = text.View();
    const size_t dot = view.find(u". ");
    if (dot == view.npos) return 1;
    const QivWideString author = StrTrim(QivWideString(view.substr(0, dot)));
    const QivWideString title = StrTrim(QivWideString(view.substr(dot + 2)));
    if (author.IsEmpty() || title.Length() < 3) return 1;
    book.SetTitle(title);
    book.SetAuthors(author);
    PutSurnamesFirst(book);
    book.RenameIfChanged();
    return 0;
}

// StoreImportedBook reads this result: anything but 0 makes it set the whole text as the title.
int CatalogueDetection::SetFromAuthorTitleText(QivLibraryFile& book, const QivWideString& text) {
    return book.SetFromAuthorTitleText(text);
}

void CatalogueDetection::DetectAuthorTitle(QivLibraryFile& book, platform::Form* owner, const std::u16string& caption) {
    book.DetectAuthorTitle(owner, caption);
}

void CatalogueDetection::PutSurnamesFirst(QivLibraryFile& book) { book.PutSurnamesFirst(); }

void CatalogueDetection::PropagateAuthorName(QivLibraryFile& book) { book.PropagateAuthorName(); }

ImportedBookStore TAA_Library::StoreTable() { return {this, &StoreThroughWindow}; }

QivLibraryFile* TAA_Library::StoreImportedBook(bool existing, bool keepAmpersands, const QivWideString& path,
                                               QivWideString authors, QivWideString title,
                                               const QivWideString& comments, const QivWideString& language,
                                               QivWideString series, bool saveNow) {
    QivLibraryFile* book = library.AddBookFile(path);
    // Set before the null test, so a failed add also clears the record that OpenLastImportedBook
    // and ShowNewestImport would use.
    storedLast = book;
    if (!book) return nullptr;
    changeCounter++;
    if (existing) book->SetLastAccess(CatalogueDateTextNow());
    authors = CleanImportedAuthors(authors, keepAmpersands);
    title = CleanImportedTitle(title);
    // Empty values from the import are skipped here and below, so they do not wipe what the record
    // already holds.
    if (!authors.IsEmpty()) book->SetAuthors(authors);
    if (!title.IsEmpty()) {
        // Without authors the title may hold both parts, so a split is tried first. With authors
        // given, the || stops early and the title is stored whole, even if it contains ". ".
        if (!authors.IsEmpty() || detection->SetFromAuthorTitleText(*book, title) != 0) book->SetTitle(title);
    }
    if (!comments.IsEmpty()) book->SetComments(comments);
    if (!language.IsEmpty()) book->SetLanguage(language);
    series = StrTrim(series);
    if (!series.IsEmpty()) book->SetSeries(series);
    detection->DetectAuthorTitle(*book, this, GetText("Text01"));
    // Comes after detection, so it works on the authors whichever of the steps above supplied
    // them.
    detection->PutSurnamesFirst(*book);
    UpdateBookInView(book);
    if (saveNow) library.SaveChangedFiles(this, mainWindow->SavingCaption());
    library.previewBook = nullptr;
    rememberedRow = 0;
    DrawGrid1->viewport()->update();
    return book;
}

void TAA_Library::UpdateBookInView(QivLibraryFile* book) {
    QTreeWidget* tree = ActiveTreeView();
    QTreeWidgetItem* node = tree ? tree->currentItem() : nullptr;
    const QivLibraryIndexItem* entry = EntryOf(node);
    if (!book || !entry || !FollowsStoredBooks(entry->number)) return;
    const int32_t hierarchy = LibraryOptions(library.libraryOptions).AuthorHierarchy();
    // A stored book can leave the list as well as join it: once its authors have changed, it may
    // no longer belong under the author node on display.
    if (BookBelongsToNode(*book, *entry, hierarchy, *listServices))
        library.AddToView(book);
    else
        library.RemoveBookFromView(book);
    if (entry->number != kNodeSuspicious && entry->number != kNodeMarked) RefreshBookGrid();
}

// ---- the open command ---------------------------------------------------------------------------

int32_t TAA_Library::SelectedRow() {
    // Rows count from 1 and view positions from 0, so position 0 gives row 1 and the result 0 is
    // free to mean no selection. With several books selected, the first in the index is taken.
    library.BuildViewIndex();
    for (const QivLibraryFile* book : library.viewIndex)
        if (book->selected) return book->viewPosition + 1;
    return 0;
}

void TAA_Library::ToolButtonOpenClick() {
    if (closingMark != 0) return;
    const int32_t row = SelectedRow();
    if (row < 1) {
        platform::MessageDlg(GetText("TextNoBookSelected"), platform::DialogType::Information, platform::kButtonOk);
        return;
    }
    OpenBookAtRow(row);
}

void TAA_Library::OpenBookAtRow(int32_t row) {
    const int32_t index = row - 1;
    if (index < 0 || index >= library.viewCount) return;
    library.BuildViewIndex();
    if (size_t(index) >= library.viewIndex.size() || closingMark != 0) return;
    QivLibraryFile* record = BookToOpen(library.viewIndex[size_t(index)]);
    // BookToOpen may hand back another record than the one in the row, or null when copying or
    // importing gave nothing. Only a book of the main library goes on to the reading view.
    if (!record || record->CollectionKind() != QivLibraryCollection::kOwnLibrary) return;
    OpenRecord(record);
}

QivLibraryFile* TAA_Library::BookToOpen(QivLibraryFile* book) {
    switch (book->CollectionKind()) {
        case QivLibraryCollection::kMountedFolder: {
            // The book is read from a copy in the main library, made at its first opening; a
            // failed copy is said.
            if (QivLibraryFile* copy = bulk_.FindLibraryCopy(*book)) return copy;
            QivLibraryFile* copy = CopyBookIntoLibrary(book->path, true);
            if (!copy) bulk->ShowError(GetText("TextCopyFailed") + u"\r\n" + book->path.ToWideString());
            return copy;
        }
        case QivLibraryCollection::kBookList: {
            if (book->sourceNames.IsEmpty() || !importWindow) return nullptr;
            const std::u16string_view names = book->sourceNames.View();
            // For "books.zip | novel.fb2" bar is 9: the path is the nine units before it and the
            // member filter starts at 12. Without a separator bar is npos, the whole text is the
            // path and no filter is set.
            const size_t bar = names.find(kSourceSeparator);
            QivImportFileQueueItem* job = importWindow->queue.Append();
            job->path = QivWideString(names.substr(0, bar));
            if (bar != names.npos) job->memberFilter = QivWideString(names.substr(bar + 3));
            job->kind = kImportJobFile;
            // Cleared so that an import that stores nothing yields null and not the book of an
            // earlier import. The return below relies on the import being finished when
            // ShowImportWindow comes back.
            importWindow->storedLast = nullptr;
            ShowImportWindow();
            return importWindow->storedLast;
        }
        default: return book;
    }
}

void TAA_Library::OpenRecord(QivLibraryFile* record) {
    close();
    // Choosing the book that is already open only closes this window; its last reading date is not
    // set.
    if (record == mainWindow->OpenBook()) return;
    const bool failed = mainWindow->OpenBookRecord(record) != 0;
    record->SetUnavailable(failed);
    record->SetLastRead(CatalogueDateTextNow());
}

void TAA_Library::OpenLastImportedBook() {
    if (storedLast) OpenRecord(storedLast);
}

void TAA_Library::ShowImportWindow() {
    if (importWindow && importWindow->queue.count > 0) importWindow->ImportModal();
}

void TAA_Library::ShowNewestImport() {
    QivLibraryFile* newest = storedLast;
    SelectFixedNode(kNodeLastBooks);
    SelectBook(newest);
}
