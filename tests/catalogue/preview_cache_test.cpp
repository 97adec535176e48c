// Preview paragraphs (made from a record, the body-text test, the library's preview tree) and
// the cache of the 256 preview records used last.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "catalogue/library_file.h"
#include "tests/catalogue/catalogue_helpers.h"

namespace {

// own keeps a pointer to library and so is declared after it, which also destroys it first.
struct Catalogue {
    QivLibrary library;
    QivLibraryCollection own{&library, QivLibraryCollection::kOwnLibrary, u"own"};
};

std::vector<QivLibraryFile*> Books(Catalogue& cat, int n) {
    std::vector<QivLibraryFile*> books;
    for (int i = 0; i < n; ++i) books.push_back(catalogue::NewBook(cat.library, &cat.own, {}));
    return books;
}

// The pointer is not kept: the constructor links the entry into the cache and into
// book->cacheEntry, and the cache drops it later.
void Cache(Catalogue& cat, QivLibraryFile* book) {
    new QivLibraryCacheFile(&cat.library.cache, book, std::make_unique<QivOpt>());
}

// Follows next from the oldest entry to the newest, so index 0 is the next book to be dropped.
std::vector<QivLibraryFile*> CacheOrder(const QivLibraryCache& cache) {
    std::vector<QivLibraryFile*> order;
    for (QivLibraryCacheFile* e = cache.oldest; e; e = e->next) order.push_back(e->book);
    return order;
}

TEST(LibraryCache, KeepsThe256UsedLast) {
    Catalogue cat;
    const std::vector<QivLibraryFile*> books = Books(cat, 258);
    // One more than the limit, so book 0 falls out. Book 257 is held back for the step after
    // Touch.
    for (int i = 0; i < 257; ++i) Cache(cat, books[size_t(i)]);
    EXPECT_EQ(cat.library.cache.count, 256);
    EXPECT_EQ(books[0]->cacheEntry, nullptr);
    EXPECT_EQ(cat.library.cache.oldest->book, books[1]);

    // Touched, the oldest is spared and the one after it goes.
    books[1]->cacheEntry->Touch();
    // Touch moved book 1 to the newest end, leaving book 2 as the oldest, and this entry pushes
    // that one out.
    Cache(cat, books[257]);
    EXPECT_NE(books[1]->cacheEntry, nullptr);
    EXPECT_EQ(books[2]->cacheEntry, nullptr);
    EXPECT_EQ(cat.library.cache.newest->book, books[257]);
    EXPECT_EQ(cat.library.cache.count, 256);

    // A deleted book takes its entry with it; the others keep their order.
    delete books[100];
    EXPECT_EQ(cat.library.cache.count, 255);
    // The order is now 3 to 99 at indexes 0 to 96, 101 to 256 at 97 to 252, then 1 at 253 and 257
    // at 254.
    const std::vector<QivLibraryFile*> order = CacheOrder(cat.library.cache);
    ASSERT_EQ(order.size(), 255u);
    EXPECT_EQ(order[0], books[3]);
    EXPECT_EQ(order[96], books[99]);
    EXPECT_EQ(order[97], books[101]);
    EXPECT_EQ(order[253], books[1]);

    cat.library.cache.Clear();
    EXPECT_EQ(cat.library.cache.count, 0);
    EXPECT_EQ(books[1]->cacheEntry, nullptr);
}

TEST(LibraryCache, ABookHasOneEntry) {
    Catalogue cat;
    QivLibraryFile* book = Books(cat, 1)[0];
    Cache(cat, book);
    // The second entry takes the place of the first instead of standing beside it, so the count
    // stays 1 and the book points at the one that is left.
    Cache(cat, book);
    EXPECT_EQ(cat.library.cache.count, 1);
    EXPECT_EQ(cat.library.cache.oldest, book->cacheEntry);
}

// A preview record with paragraphs of the given lengths.
std::unique_ptr<QivOpt> Paragraphs(const std::vector<int>& lengths) {
    auto record = std::make_unique<QivOpt>();
    uint32_t id = 0;
    // Child ids follow the position in the list, and a length of 0 still makes a child, with empty
    // text.
    for (int n : lengths) record->SetChildTextWide(id++, std::u16string(size_t(n), u'w'));
    return record;
}

TEST(PreviewItems, BodyTextOfANamelessBookMarksItSuspicious) {
    // In these cases a book without a title is marked when long paragraphs outnumber short ones,
    // as with 2 to 1, but not when they are equal. Two short paragraphs at the start spare it even
    // at 10 to 2. If 80 counted as long, {80, 81} would have no short one at all.
    const struct {
        const char* what;
        std::vector<int> lengths;
        bool titled;
        uint8_t suspicious;
        int items;
    } cases[] = {
        {"five long, one short", {100, 100, 100, 100, 100, 20}, false, 1, 0},
        {"the same with a title", {100, 100, 100, 100, 100, 20}, true, 0, 6},
        {"two short first", {20, 20, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100}, false, 0, 12},
        {"one short first", {20, 100, 100}, false, 1, 0},
        {"80 is short", {80, 81}, false, 0, 2},
        {"balanced", {100, 10}, false, 0, 2},
        {"empty paragraphs make no items", {0, 5, 0}, false, 0, 1},
    };
    for (const auto& c : cases) {
        Catalogue cat;
        QivLibraryFile* book = catalogue::NewBook(cat.library, &cat.own, {});
        if (c.titled) book->title = u"T";
        book->LoadPreviewItems(*Paragraphs(c.lengths));
        EXPECT_EQ(book->suspicious, c.suspicious) << c.what;
        int items = 0;
        // Slots can be null: {0, 5, 0} makes one item, yet PreviewCount is expected to be 3, as it
        // counts slots.
        for (const auto& item : book->previewItems) items += item ? 1 : 0;
        EXPECT_EQ(items, c.items) << c.what;
        if (items) {
            EXPECT_EQ(book->PreviewCount(), int(c.lengths.size())) << c.what;
        }
    }
}

TEST(PreviewItems, NewParagraphsReplaceTheOldOnes) {
    Catalogue cat;
    QivLibraryFile* book = catalogue::NewBook(cat.library, &cat.own, {});
    // The tree count below means something only if the book's paragraphs go into the tree, so this
    // is checked first.
    ASSERT_EQ(book->previewIndexed, 1);
    book->LoadPreviewItems(*Paragraphs({3, 4}));
    // The new record is shorter on purpose: a paragraph left over from the first would show in
    // PreviewCount or in the tree.
    book->LoadPreviewItems(*Paragraphs({5}));
    EXPECT_EQ(book->PreviewCount(), 1);
    int inTree = 0;
    for (TBTreeItem* i = cat.library.previewTree.First(); i; i = cat.library.previewTree.Next(i)) inTree++;
    EXPECT_EQ(inTree, 1);
    // A record without children changes nothing.
    QivOpt none;
    book->LoadPreviewItems(none);
    EXPECT_EQ(book->PreviewCount(), 1);
}

// The texts are copied, so a list stays valid after the items are taken out of the tree.
std::vector<std::pair<QivLibraryFile*, std::u16string>> TreeItems(QivLibrary& library) {
    std::vector<std::pair<QivLibraryFile*, std::u16string>> items;
    for (TBTreeItem* i = library.previewTree.First(); i; i = library.previewTree.Next(i)) {
        auto* item = static_cast<QivLibraryFullItem*>(i);
        items.emplace_back(item->book, std::u16string(item->text.View()));
    }
    return items;
}

TEST(PreviewItems, ThePreviewTreeOrdersParagraphsOfAllBooksWithoutRegardToCase) {
    Catalogue cat;
    QivLibraryFile* a = catalogue::NewBook(cat.library, &cat.own, {});
    QivLibraryFile* b = catalogue::NewBook(cat.library, &cat.own, {});
    QivOpt first, second;
    first.SetChildTextWide(0, u"Hello world");
    first.SetChildTextWide(1, u"zebra");
    second.SetChildTextWide(0, u"apple");
    second.SetChildTextWide(1, u"HELLO WORLD");
    a->LoadPreviewItems(first);
    b->LoadPreviewItems(second);
    using Items = std::vector<std::pair<QivLibraryFile*, std::u16string>>;
    // Plain code unit order would put "HELLO WORLD" first, before "apple". Without regard to case
    // the two greetings are equal and both stay, with the one added first in front.
    EXPECT_EQ(TreeItems(cat.library), (Items{{b, u"apple"}, {a, u"Hello world"}, {b, u"HELLO WORLD"}, {a, u"zebra"}}));

    // Setting the flag again changes nothing; clearing it takes the book's paragraphs out.
    cat.library.previewTreeChanged = 0;
    a->SetPreviewIndexed(true);
    EXPECT_EQ(cat.library.previewTreeChanged, 0);
    a->SetPreviewIndexed(false);
    EXPECT_EQ(TreeItems(cat.library), (Items{{b, u"apple"}, {b, u"HELLO WORLD"}}));
    EXPECT_EQ(cat.library.previewTreeChanged, 1);
    a->SetPreviewIndexed(true);
    // Set twice so that a second insertion would show as 6 items instead of 4.
    a->SetPreviewIndexed(true);
    EXPECT_EQ(TreeItems(cat.library).size(), 4u);

    // Clearing the paragraphs of a book outside the tree leaves the tree but marks the change.
    b->SetPreviewIndexed(false);
    cat.library.previewTreeChanged = 0;
    b->ClearPreviewItems();
    EXPECT_EQ(b->PreviewCount(), 0);
    EXPECT_EQ(TreeItems(cat.library), (Items{{a, u"Hello world"}, {a, u"zebra"}}));
    EXPECT_EQ(cat.library.previewTreeChanged, 1);

    // The paragraphs of b were cleared above, so those of a are the last in the tree, and deleting
    // the book must take them out.
    delete a;
    EXPECT_TRUE(cat.library.previewTree.Empty());
    EXPECT_EQ(cat.library.busyCounter, 0);
}

}  // namespace
