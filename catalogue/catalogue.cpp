/*
 * Keeps the library's linked lists of collections and books in step with the shorter list of books
 * on display and the sorted vector built from it. Books and collections link themselves in their
 * constructors and unlink in their destructors, so emptying the catalogue means deleting from the
 * end until the lists run out. A change to the displayed list empties viewIndex, and
 * BuildViewIndex has to run again before grid positions hold. A new book gets its record from its
 * container; changed records go back through BeginSave, StoreRecord and CommitSave, in that order.
 */
#include "catalogue/catalogue.h"

#include <utility>

#include "common/base/linked_list.h"
#include "common/files/path_names.h"
#include "common/base/primitives.h"
#include "common/threads/progress.h"
#include "catalogue/catalogue_record_ids.h"
#include "catalogue/library_file.h"
#include "platform/files.h"
#include "platform/native_path.h"

namespace {

// The displayed list runs through its own pair of links.
void LinkDisplayed(QivLibrary& library, QivLibraryFile* book) {
    LinkLastVia<&QivLibraryFile::nextDisplayed, &QivLibraryFile::previousDisplayed>(library.firstDisplayed,
                                                                                     library.lastDisplayed, book);
}

void UnlinkDisplayed(QivLibrary& library, QivLibraryFile* book) {
    UnlinkVia<&QivLibraryFile::nextDisplayed, &QivLibraryFile::previousDisplayed>(library.firstDisplayed,
                                                                                  library.lastDisplayed, book);
}

// Takes a displayed book out of the displayed list.
void RemoveFromView(QivLibrary& library, QivLibraryFile* book) {
    // The book must be in the displayed list, as nothing here checks it; RemoveBookFromView and
    // the book's destructor test the mark first. Other books keep their old viewPosition until the
    // index is built again.
    book->selected = 0;
    book->displayed = 0;
    book->viewPosition = -1;
    UnlinkDisplayed(library, book);
    if (library.focusedBook == book) library.focusedBook = nullptr;
    library.viewIndex.clear();
    library.viewCount--;
}

// Runs only when bookOrder is set, since BuildViewIndex tests it before sorting; userData is the
// library.
int CompareBooks(void* userData, const void* a, const void* b) {
    const auto* library = static_cast<const QivLibrary*>(userData);
    return library->bookOrder(library->bookOrderData, static_cast<const QivLibraryFile*>(a),
                              static_cast<const QivLibraryFile*>(b));
}

}  // namespace

// ---- the library ------------------------------------------------------------------------------

QivLibrary::QivLibrary() : previewTree(0, &QivLibrary::ComparePreviewTexts, nullptr) {}

QivLibrary::~QivLibrary() {
    // Books go while the indexes still stand, because deleting one removes its category and name
    // entries and writes to the library's lists and count.
    Clear();
    treeHistory.Clear();
    for (QivLibraryIndex* index : Indexes()) index->Clear();
    cache.Clear();
}

int QivLibrary::ComparePreviewTexts(void*, const void* a, const void* b) {
    // The tree hands over TBTreeItem pointers, so the cast goes through that type first; casting
    // straight from void would skip any base offset.
    const QivWideString& x = static_cast<const QivLibraryFullItem*>(static_cast<const TBTreeItem*>(a))->text;
    const QivWideString& y = static_cast<const QivLibraryFullItem*>(static_cast<const TBTreeItem*>(b))->text;
    return WideCompareNoCase(x.CStr(), x.Length(), y.CStr(), y.Length());
}

void QivLibrary::Clear() {
    // Books are deleted before collections, so each collection's destructor finds no books left to
    // walk through.
    treeHistory.Clear();
    cache.Clear();
    while (lastBook) delete lastBook;
    while (lastCollection) delete lastCollection;
}

void QivLibrary::ClearView() {
    while (firstDisplayed) RemoveFromView(*this, firstDisplayed);
}

void QivLibrary::ClearViewSelection() {
    for (QivLibraryFile* book = firstDisplayed; book; book = book->nextDisplayed) book->selected = 0;
}

void QivLibrary::ClearJobMarks() {
    for (QivLibraryFile* book = firstBook; book; book = book->next) book->jobMark = 0;
}

void QivLibrary::ClearSearchMarks() {
    for (QivLibraryFile* book = firstBook; book; book = book->next) book->searchHit = 0;
}

void QivLibrary::RemoveBookFromView(QivLibraryFile* book) {
    if (book->displayed) RemoveFromView(*this, book);
}

void QivLibrary::AddToView(QivLibraryFile* book) {
    if (book->displayed) return;
    LinkDisplayed(*this, book);
    book->displayed = 1;
    viewCount++;
    viewIndex.clear();
}

void QivLibrary::BuildViewIndex() {
    // A view count of zero returns here, which is why front() below can count on at least one
    // book.
    if (!viewIndex.empty() || viewCount == 0) return;
    viewIndex.reserve(size_t(viewCount));
    for (QivLibraryFile* book = firstDisplayed; book; book = book->nextDisplayed) viewIndex.push_back(book);
    // viewSort wins when both closures are set; with neither, the index keeps the order of the
    // displayed list.
    if (viewSort) {
        viewSort(viewSortData, viewIndex);
    } else if (bookOrder) {
        QivSort order;
        order.entries.assign(viewIndex.begin(), viewIndex.end());
        MergeSortPointers(order, &CompareBooks, this);
        for (size_t i = 0; i < viewIndex.size(); i++) viewIndex[i] = static_cast<QivLibraryFile*>(order.entries[i]);
    }
    for (size_t i = 0; i < viewIndex.size(); i++) viewIndex[i]->viewPosition = int32_t(i);
    if (!focusedBook) {
        focusedBook = viewIndex.front();
        focusedBook->selected = 1;
    }
}

QivLibraryFile* QivLibrary::FindFileByPath(const QivWideString& path) const {
    // Folders play no part: looking for "b/novel.ib" finds a book stored as "a/Novel.ib" if it
    // comes first in the list.
    const std::u16string_view name = ExtractNameView(path.View());
    for (QivLibraryFile* book = firstBook; book; book = book->next) {
        const std::u16string_view own = ExtractNameView(book->path.View());
        if (WideCompareNoCase(own.data(), int(own.size()), name.data(), int(name.size())) == 0) return book;
    }
    return nullptr;
}

QivLibraryFile* QivLibrary::AddBookFile(const QivWideString& path) {
    platform::FolderEntryInfo info;
    const bool found = platform::DescribePath(platform::ToNativePath(path.View()), info);
    const std::string sizeText = found ? std::to_string(info.size) : "-1";
    // The constructor already links the book into the library, so it stays in the catalogue even
    // if reading its record fails.
    auto* book = new QivLibraryFile(this, nullptr, firstCollection, sizeText, path);
    ReadNewBookRecord(book);
    return book;
}

void QivLibrary::ReadNewBookRecord(QivLibraryFile* book) {
    std::unique_ptr<QivOpt> record;
    try {
        book->OpenContainer();
        record = book->ReadRecordEntry(QivWideString(), catalogue_record::kRecordEntry);
        // No record from an available book means it has to be built from the other entries; an
        // unavailable book is not tried again.
        if (!record && !book->unavailable) {
            book->AddCloseNotify(nullptr, nullptr);
            record = book->BuildRecordFromBook();
        }
        if (record) book->ReadRecord(*record);
    } catch (...) {
        // Also drops a record that was found but failed in ReadRecord, so the test at the end
        // marks that book unavailable too.
        record.reset();
    }
    book->CloseContainer();
    if (!record) book->SetUnavailable(true);
}

bool QivLibrary::SaveChangedFiles(platform::Form* owner, const std::u16string& caption) {
    const auto waiting = [](const QivLibraryFile* book) {
        return !book->unavailable && book->changed && book->openCount < 1;
    };
    const auto ownLibrary = [](const QivLibraryFile* book) {
        return book->CollectionKind() == QivLibraryCollection::kOwnLibrary;
    };
    // Counted beforehand because the progress window needs its total, and none is made when there
    // is nothing to write.
    int count = 0;
    for (QivLibraryFile* book = firstBook; book; book = book->next)
        if (waiting(book) && ownLibrary(book)) count++;
    if (count == 0) return false;
    QivProgress progress(owner, count, caption);
    bool found = false;
    int written = 0;
    for (QivLibraryFile* book = firstBook; book; book = book->next) {
        if (!waiting(book)) continue;
        found = true;
        if (!ownLibrary(book)) continue;
        // A step that fails marks the book unavailable, and the later steps then return at once.
        // The loop still counts the book as progress and goes on to the next one.
        book->BeginSave(false);
        book->StoreRecord();
        book->CommitSave();
        progress.Step(++written);
    }
    return found;
}

// ---- collections ------------------------------------------------------------------------------

QivLibraryCollection::QivLibraryCollection(QivLibrary* library, int32_t kind, const QivWideString& name)
    : kind(kind), name(name), library(library) {
    treeEntry.owner = this;
    // Read before linking, while lastCollection is still the previous one. Numbers run 4096, 4097,
    // 4098; deleting the first leaves a gap, but deleting the last lets the next collection take
    // 4098 again.
    treeEntry.number = library->lastCollection ? library->lastCollection->treeEntry.number + 1 : kFirstNumber;
    LinkLast(library->firstCollection, library->lastCollection, this);
    if (library->collectionAdded) library->collectionAdded(library->collectionAddedData, this);
}

QivLibraryCollection::~QivLibraryCollection() {
    for (QivLibraryFile* book = library->firstBook; book;) {
        // Fetched before the delete, which would take the link away with the book.
        QivLibraryFile* following = book->next;
        if (book->collection == this) delete book;
        book = following;
    }
    // The closure sees the collection still linked but already without its books.
    if (library->collectionRemoved) library->collectionRemoved(library->collectionRemovedData, this);
    Unlink(library->firstCollection, library->lastCollection, this);
}

// ---- book files: membership of the catalogue --------------------------------------------------

QivLibraryFile::QivLibraryFile(QivLibrary* library, const QivOpt* record, QivLibraryCollection* collection,
                               std::string sizeText, QivWideString path)
    : path(std::move(path)), sizeText(std::move(sizeText)), collection(collection), library(library) {
    library->RaiseBusy();
    LinkLast(library->firstBook, library->lastBook, this);
    library->bookCount++;
    if (record) ReadRecord(*record);
    library->LowerBusy();
}

QivLibraryFile::~QivLibraryFile() {
    library->RaiseBusy();
    // Whatever the count was, CloseContainer starts from one here, as no user of the book can
    // outlive it.
    openCount = 1;
    CloseContainer();
    library->bookCount--;
    delete cacheEntry;
    ClearPreviewItems();
    RemoveCategoryEntries();
    RemoveNameEntries();
    if (library->focusedBook == this) library->focusedBook = nullptr;
    if (library->previewBook == this) {
        // Cleared before the closure runs, so the handler finds no preview book in the library and
        // gets the dying one only as its argument.
        library->previewBook = nullptr;
        if (library->previewBookRemoved) library->previewBookRemoved(library->previewBookRemovedData, nullptr, this);
    }
    if (displayed) RemoveFromView(*library, this);
    // Moves lastBook on, which is what ends the deleting loop in Clear.
    Unlink(library->firstBook, library->lastBook, this);
    NoteRecordChange();  // the library's list of records changed
    library->LowerBusy();
}

QivWideString QivLibraryFile::GetCollectionName() const { return collection ? collection->name : QivWideString(); }
