// The catalogue: collections and their numbers, the book list, the displayed list with its
// view index and focus, the preview book, the tree history and finding a book by file name.

#include "catalogue/catalogue.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "catalogue/library_file.h"
#include "tests/catalogue/catalogue_helpers.h"

namespace {

using catalogue::NewBook;

std::vector<int32_t> CollectionNumbers(const QivLibrary& library) {
    std::vector<int32_t> numbers;
    for (QivLibraryCollection* c = library.firstCollection; c; c = c->next) numbers.push_back(c->treeEntry.number);
    return numbers;
}

std::vector<std::u16string> Titles(const std::vector<QivLibraryFile*>& books) {
    std::vector<std::u16string> titles;
    for (const QivLibraryFile* book : books) titles.emplace_back(book->title.View());
    return titles;
}

std::vector<QivLibraryFile*> BookList(const QivLibrary& library) {
    std::vector<QivLibraryFile*> books;
    for (QivLibraryFile* book = library.firstBook; book; book = book->next) books.push_back(book);
    return books;
}

// The library hands each callback the pointer it was given beside it, here the log. Removed reads
// the name, so the library has to call it while the collection still has one.
struct CollectionLog {
    std::vector<std::string> calls;
    static void Added(void* data, QivLibraryCollection* c) {
        static_cast<CollectionLog*>(data)->calls.push_back("+" + c->name.ToAnsiString());
    }
    static void Removed(void* data, QivLibraryCollection* c) {
        static_cast<CollectionLog*>(data)->calls.push_back("-" + c->name.ToAnsiString());
    }
};

TEST(Catalogue, CollectionsAreNumberedAfterTheLastOne) {
    CollectionLog log;  // outlives the library, whose end removes the last collection
    QivLibrary library;
    library.collectionAdded = &CollectionLog::Added;
    library.collectionAddedData = &log;
    library.collectionRemoved = &CollectionLog::Removed;
    library.collectionRemovedData = &log;

    auto* first = new QivLibraryCollection(&library, QivLibraryCollection::kOwnLibrary, u"own");
    auto* second = new QivLibraryCollection(&library, QivLibraryCollection::kMountedFolder, u"two");
    EXPECT_EQ(CollectionNumbers(library), (std::vector<int32_t>{4096, 4097}));
    EXPECT_EQ(first->treeEntry.owner, first);
    EXPECT_EQ(first->treeEntry.count, 0);

    delete first;
    // The constructor links the collection into the library, so the test keeps no pointer. Its
    // number is that of the last collection plus one, 4097 + 1 = 4098; the free 4096 is not used
    // again while a later collection is left.
    new QivLibraryCollection(&library, QivLibraryCollection::kMountedIndex, u"three");
    EXPECT_EQ(CollectionNumbers(library), (std::vector<int32_t>{4097, 4098}));
    delete second;
    delete library.firstCollection;
    // With no collection left, counting begins again at 4096, so a number names a collection only
    // for as long as that collection lives.
    new QivLibraryCollection(&library, QivLibraryCollection::kBookList, u"again");
    EXPECT_EQ(CollectionNumbers(library), (std::vector<int32_t>{4096}));
    EXPECT_EQ(log.calls, (std::vector<std::string>{"+own", "+two", "-own", "+three", "-two", "-three", "+again"}));
}

TEST(Catalogue, ACollectionTakesItsOwnBooksWithIt) {
    QivLibrary library;
    auto* own = new QivLibraryCollection(&library, QivLibraryCollection::kOwnLibrary, u"own");
    auto* mounted = new QivLibraryCollection(&library, QivLibraryCollection::kMountedFolder, u"mounted");
    NewBook(library, own, {{catalogue::kTitle, u"a"}});
    NewBook(library, mounted, {{catalogue::kTitle, u"b"}, {catalogue::kAuthors, u"Mounted Author"}});
    NewBook(library, own, {{catalogue::kTitle, u"c"}});
    EXPECT_EQ(library.bookCount, 3);
    EXPECT_EQ(Titles(BookList(library)), (std::vector<std::u16string>{u"a", u"b", u"c"}));
    EXPECT_EQ(library.firstBook->GetCollectionName().View(), u"own");

    // Book b stands between a and c, so its removal also shows that the chain of all books closes
    // over the gap. Its author was the only one, which leaves the name index empty.
    delete mounted;
    EXPECT_EQ(library.bookCount, 2);
    EXPECT_EQ(Titles(BookList(library)), (std::vector<std::u16string>{u"a", u"c"}));
    EXPECT_TRUE(catalogue::Rows(library.authorNameIndex).empty());

    library.Clear();
    EXPECT_EQ(library.bookCount, 0);
    EXPECT_EQ(library.firstBook, nullptr);
    EXPECT_EQ(library.firstCollection, nullptr);
    EXPECT_EQ(library.busyCounter, 0);
}

// A catalogue that outlives its thread's own objects (a static one, destroyed at exit) still
// takes its books out of the name indexes without touching what is gone.
TEST(Catalogue, AStaticCatalogueIsDestroyedCleanlyAtExit) {
    // The statement runs in a child process. There std::exit destroys the static library but no
    // objects on the stack, and the expected exit code of 0 shows that this destruction ended
    // without a crash.
    EXPECT_EXIT(
        {
            static QivLibrary library;
            auto* own = new QivLibraryCollection(&library, QivLibraryCollection::kOwnLibrary, u"own");
            NewBook(library, own, {{catalogue::kTitle, u"a"}, {catalogue::kAuthors, u"&Smith John"}});
            NewBook(library, own, {{catalogue::kTitle, u"b"}, {catalogue::kAuthors, u"Jane Doe"}});
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

struct RemovedLog {
    int calls = 0;
    // Starts as a pointer that is not null, so that the null sender checked at the end can only
    // have come from the call.
    void* sender = reinterpret_cast<void*>(1);
    QivLibraryFile* book = nullptr;
    static void Removed(void* data, void* sender, QivLibraryFile* book) {
        auto* log = static_cast<RemovedLog*>(data);
        log->calls++;
        log->sender = sender;
        log->book = book;
    }
};

TEST(Catalogue, DeletingThePreviewBookTellsTheWindowOnce) {
    RemovedLog log;
    QivLibrary library;
    QivLibraryCollection own(&library, QivLibraryCollection::kOwnLibrary, u"own");
    library.previewBookRemoved = &RemovedLog::Removed;
    library.previewBookRemovedData = &log;
    QivLibraryFile* shown = NewBook(library, &own, {{catalogue::kTitle, u"shown"}});
    QivLibraryFile* other = NewBook(library, &own, {{catalogue::kTitle, u"other"}});
    library.previewBook = shown;

    delete other;
    EXPECT_EQ(log.calls, 0);
    delete shown;
    EXPECT_EQ(log.calls, 1);
    EXPECT_EQ(log.sender, nullptr);
    // The book is already destroyed here, so its address may be compared but nothing read through
    // it.
    EXPECT_EQ(log.book, shown);
    EXPECT_EQ(library.previewBook, nullptr);
}

// Orders books by title, backwards.
int TitlesBackwards(void*, const QivLibraryFile* a, const QivLibraryFile* b) {
    // The minus turns the order round: for the titles d and a the comparison is above zero and the
    // result below it, so d comes first.
    return -a->title.View().compare(b->title.View());
}

TEST(Catalogue, TheViewIndexFollowsTheOrderAndFocusesTheFirstBook) {
    QivLibrary library;
    QivLibraryCollection own(&library, QivLibraryCollection::kOwnLibrary, u"own");
    std::vector<QivLibraryFile*> books;
    for (const char16_t* title : {u"b", u"d", u"a", u"c"}) books.push_back(NewBook(library, &own, {{catalogue::kTitle, title}}));

    library.BuildViewIndex();  // nothing displayed: nothing happens
    EXPECT_TRUE(library.viewIndex.empty());
    EXPECT_EQ(library.focusedBook, nullptr);

    for (QivLibraryFile* book : books) library.AddToView(book);
    library.AddToView(books[0]);  // displayed already
    EXPECT_EQ(library.viewCount, 4);
    library.BuildViewIndex();
    EXPECT_EQ(Titles(library.viewIndex), (std::vector<std::u16string>{u"b", u"d", u"a", u"c"}));
    // The first build finds no focused book and gives the focus to the first one in order, which
    // is selected at the same time.
    EXPECT_EQ(library.focusedBook, books[0]);
    EXPECT_EQ(books[0]->selected, 1);
    EXPECT_EQ(books[2]->viewPosition, 2);

    // A change of the list drops the index; with an order it is sorted, and the focus stays.
    library.bookOrder = &TitlesBackwards;
    // Deleting c takes it out of the displayed list, and the index, whose positions would no
    // longer be right, is emptied at once. Until BuildViewIndex runs again, viewCount and the size
    // of viewIndex disagree, here 3 against 0.
    delete books[3];
    EXPECT_TRUE(library.viewIndex.empty());
    EXPECT_EQ(library.viewCount, 3);
    library.BuildViewIndex();
    EXPECT_EQ(Titles(library.viewIndex), (std::vector<std::u16string>{u"d", u"b", u"a"}));
    EXPECT_EQ(books[0]->viewPosition, 1);
    // Book b keeps the focus though d now stands first: a build chooses a book only when none has
    // the focus.
    EXPECT_EQ(library.focusedBook, books[0]);

    // Deleting the focused book clears the focus; the next build focuses the first in order.
    delete books[0];
    EXPECT_EQ(library.focusedBook, nullptr);
    library.BuildViewIndex();
    EXPECT_EQ(library.focusedBook, books[1]);

    // The books themselves live on; only their marks of being displayed are reset, with -1 for no
    // position.
    library.ClearView();
    EXPECT_EQ(library.viewCount, 0);
    EXPECT_EQ(library.firstDisplayed, nullptr);
    EXPECT_EQ(library.focusedBook, nullptr);
    for (QivLibraryFile* book : {books[1], books[2]}) {
        EXPECT_EQ(book->displayed, 0);
        EXPECT_EQ(book->selected, 0);
        EXPECT_EQ(book->viewPosition, -1);
    }
    library.BuildViewIndex();
    EXPECT_EQ(library.focusedBook, nullptr);
}

TEST(Catalogue, FindsABookByFileNameInAnyFolderWithoutRegardToCase) {
    QivLibrary library;
    QivLibraryCollection own(&library, QivLibraryCollection::kOwnLibrary, u"own");
    QivLibraryCollection mounted(&library, QivLibraryCollection::kMountedFolder, u"mounted");
    // This book and the next have the same file name but for case and folder. The search gives
    // back the one added first, whichever collection it is in.
    QivLibraryFile* first = NewBook(library, &mounted, {}, u"/mnt/books/Война.ibk");
    NewBook(library, &own, {}, u"/home/reader/Books/ВОЙНА.IBK");
    QivLibraryFile* other = NewBook(library, &own, {}, u"/home/reader/Books/other.ibk");
    // Only the part after the last slash or backslash is compared, with its extension:
    // C:\Books\OTHER.ibk finds other.ibk, while other without .ibk finds nothing, and a path that
    // ends in a slash leaves no name to look for.
    const struct {
        const char16_t* path;
        QivLibraryFile* found;
    } cases[] = {
        {u"/somewhere/else/война.ibk", first},
        {u"Война.ibk", first},
        {u"C:\\Books\\OTHER.ibk", other},
        {u"/home/reader/Books/other", nullptr},
        {u"/home/reader/Books/", nullptr},
    };
    for (const auto& c : cases) EXPECT_EQ(library.FindFileByPath(c.path), c.found) << QivWideString(c.path).ToAnsiString();
}

TEST(Catalogue, HistoryEntriesGoWithTheirTreeEntries) {
    QivLibrary library;
    auto* own = new QivLibraryCollection(&library, QivLibraryCollection::kOwnLibrary, u"own");
    QivLibraryFile* book = NewBook(library, own, {{catalogue::kCategories, u"Fiction"}});
    QivLibraryIndexItem* fiction = library.categoryIndex.First();
    ASSERT_NE(fiction, nullptr);
    // A history entry links itself into the history and to the tree entry it stands for. The tree
    // entry's historyLink leads back to it, so that either side can go first without leaving a
    // pointer to the other.
    new QivLibraryTreeUndoItem(&library.treeHistory, fiction);
    new QivLibraryTreeUndoItem(&library.treeHistory, &own->treeEntry);
    EXPECT_EQ(library.treeHistory.count, 2);

    delete book;  // the category entry dies, and its history entry with it
    EXPECT_EQ(library.treeHistory.count, 1);
    EXPECT_EQ(library.treeHistory.first->item, &own->treeEntry);
    // The tree entry is a member of the collection, so it goes with it and takes the last history
    // entry along.
    delete own;
    EXPECT_EQ(library.treeHistory.count, 0);
    EXPECT_EQ(library.treeHistory.first, nullptr);

    // Clearing the history leaves the entries without a back pointer.
    QivLibraryCollection again(&library, QivLibraryCollection::kOwnLibrary, u"again");
    new QivLibraryTreeUndoItem(&library.treeHistory, &again.treeEntry);
    library.treeHistory.Clear();
    // Without this reset, the destruction of the collection would follow a pointer to a history
    // entry that is already gone.
    EXPECT_EQ(again.treeEntry.historyLink, nullptr);
}

}  // namespace
