// The search through the books' own text: blocks of imported FictionBook paragraphs, edited
// paragraphs read as edited, book files made elsewhere with entries missing or a damaged record
// of edited paragraphs, and a book read at most once per search.

#include <gtest/gtest.h>

#include <QAction>

#include <string>
#include <vector>

#include "book/text_atom.h"
#include "catalogue/library_file.h"
#include "library/window/book_search.h"
#include "library/window/library_window.h"
#include "store_rig.h"
#include "tests/support/book_files.h"

namespace {

using Criteria = LibrarySearchCriteria;

struct ContentRig {
    explicit ContentRig(const bookfiles::BookContent& content = bookfiles::SampleBook()) : book(content) {
        criteria.confirmed = true;
    }
    bool Finds(const char16_t* pattern, bool caseSensitive = false) {
        return !search.SearchBookContentFailed(book.book, pattern, false, false, caseSensitive);
    }
    bookfiles::OneBook book;
    Criteria criteria;
    BookSearch search{criteria};
};

TEST(SearchBookContent, EditedParagraphsAreSearchedAsEdited) {
    ContentRig rig;  // "Alpha" | "Beta" edited to "BETA", "Gamma"
    EXPECT_TRUE(rig.Finds(u"BETA", true));
    EXPECT_FALSE(rig.Finds(u"Beta", true));
    EXPECT_TRUE(rig.Finds(u"alpha"));
    EXPECT_TRUE(rig.Finds(u"beta gamma")) << "one block holds both paragraphs";
    EXPECT_FALSE(rig.Finds(u"alpha gamma")) << "words of two blocks";
    EXPECT_EQ(rig.book.book.openCount, 0) << "the container is let go";
}

// A word of the book's text is found with or without the punctuation at its ends (a comma, a
// stop, quotes, brackets), with stars or without; the same text as a catalogue field (the title)
// keeps its punctuation as part of the word.
TEST(SearchBookContent, WordsAreFoundWithoutTheirPunctuation) {
    const std::u16string field = u"…вдоль межи, а жаворонок пел высоко в небе.";
    const struct {
        std::u16string text;
        const char16_t* pattern;
        bool inText, inTitle;
    } cases[] = {
        {field, u"межи", true, false},
        {field, u"небе", true, false},
        {field, u"небе.", true, true},
        {field, u"межи*", true, true},
        {field, u"*небе", true, false},
        {field, u"НЕБЕ пел межи", true, false},
        {field, u"меж", false, false},
        {u"Пёс «Дружок» спал", u"Дружок", true, false},
        {u"Пёс «Дружок» спал", u"Дружок*", true, false},
        {u"Пёс «Дружок» спал", u"«Дружок»", true, true},
        {u"Пёс «Дружок» спал", u"*ружок*", true, true},
        {u"Пёс (Дружок) спал", u"Дружок", true, false},
        {u"Пёс (Дружок) спал", u"*Дружок", true, false},
        {u"Пёс (Дружок) спал", u"(Дружок)", true, true},
        {u"Пёс \"Дружок\" спал", u"Дружок", true, false},
        {u"Пёс \"Дружок\" спал", u"Дружок*", true, false},
        {u"Пёс \"Дружок\" спал", u"ружок", false, false},
    };
    for (const auto& c : cases) {
        ContentRig rig(bookfiles::TextBook({{c.text}}));
        const std::string name = platform::ToNativePath(c.pattern) + " in " + platform::ToNativePath(c.text);
        EXPECT_EQ(rig.Finds(c.pattern), c.inText) << name;
        EXPECT_EQ(!rig.search.MatchSearchFieldFailed(false, false, c.text, c.pattern, false), c.inTitle) << name;
    }
}

TEST(SearchBookContent, DamagedOrIncompleteBookFiles) {
    // The edited paragraph's atoms: a block whose length runs far past the record.
    const uint8_t damagedPatch[] = {252, 0xFF, 0xFF, 0xFF, 0x07};
    bookfiles::BookContent damaged = bookfiles::SampleBook();
    {
        QivOpt options;
        options.FindOrAddChild(kPatchRecordId)->SetChildBinary(1, damagedPatch, sizeof damagedPatch);
        damaged.options = bookfiles::RecordBytes(options);
    }
    ContentRig patch(damaged);
    EXPECT_TRUE(patch.Finds(u"Alpha"));
    EXPECT_FALSE(patch.Finds(u"Gamma")) << "the walk ends in the damaged paragraph";
    EXPECT_EQ(patch.book.book.unavailable, 0);

    // Block lengths past the text end there.
    bookfiles::BookContent longBlocks = bookfiles::SampleBook();
    longBlocks.index = bookfiles::Lengths({0xFFFFFFF0u, 0xFFFFFFF0u, 7});
    ContentRig blocks(longBlocks);
    EXPECT_TRUE(blocks.Finds(u"alpha gamma")) << "one block up to the end of the text";

    bookfiles::BookContent noOptions = bookfiles::SampleBook();
    noOptions.withOptions = false;
    ContentRig missing(noOptions);
    EXPECT_FALSE(missing.Finds(u"Alpha"));
    EXPECT_EQ(missing.book.book.unavailable, 1) << "a book file without one of its text entries";
}

TEST(SearchBookContent, OutsideIndexesHaveNoText) {
    ContentRig rig;
    QivLibraryCollection outside(&rig.book.library, QivLibraryCollection::kMountedIndex, u"Index");
    rig.book.book.collection = &outside;
    EXPECT_FALSE(rig.Finds(u"Alpha"));
    rig.book.book.collection = &rig.book.own;
}

TEST(SearchBookContent, ABookIsReadOncePerSearch) {
    ContentRig rig;
    Criteria::TextCriterion& content = rig.criteria.texts[Criteria::kContent];
    content.text = QivWideString(u"gamma");
    content.filled = true;
    int processed = 0;
    rig.search.afterContentSearch = [](void* count) { ++*static_cast<int*>(count); };
    rig.search.afterContentContext = &processed;
    EXPECT_TRUE(rig.search.BookMatchesSearch(rig.book.book));
    EXPECT_TRUE(rig.search.BookMatchesSearch(rig.book.book));
    EXPECT_EQ(rig.search.booksOpened, 1);
    EXPECT_EQ(processed, 1) << "pending messages once after the book's search";
    rig.book.library.ClearSearchMarks();
    EXPECT_TRUE(rig.search.BookMatchesSearch(rig.book.book));
    EXPECT_EQ(rig.search.booksOpened, 2) << "a new search reads it again";
}

// Words of one FictionBook paragraph (an "Index" block) are found together, words of two
// paragraphs are not (paragraphs as in data/SOURCES.md).
TEST(SearchBookContent, ImportedFictionBookThroughTheFoundNode) {
    storetest::Rig rig(true);
    const std::string data = QIV_TEST_DATA;
    rig.dialog.choice.ok = true;
    rig.dialog.choice.folder = testsupport::WidePath(data);
    rig.dialog.choice.selected = {testsupport::WidePath(data + "/tika-test.fb2")};
    rig.window.findChild<QAction*>("ToolButtonAddFile")->trigger();
    ASSERT_EQ(rig.window.library.bookCount, 1);
    QivLibraryFile* book = rig.window.library.firstBook;

    const struct {
        const char16_t* pattern;
        bool exact;
        bool found;
    } cases[] = {
        {u"Дмитрий Грибов", false, true},     // one paragraph, the words in any order
        {u"Анна Павловна", true, true},       // an exact phrase of one paragraph
        {u"пример вложенных", false, true},
        {u"Грибов virulente", false, false},  // words of two paragraphs
        {u"Анна глубоко", false, false},
    };
    for (const auto& c : cases) {
        Criteria& criteria = rig.window.components().search().criteria;
        criteria = {};
        criteria.confirmed = true;
        criteria.texts[Criteria::kContent] = {false, c.exact, false, false, true, QivWideString(c.pattern)};
        rig.window.library.ClearSearchMarks();
        rig.window.treePages().SelectFixedNode(kNodeFound);
        EXPECT_EQ(rig.window.library.viewCount, c.found ? 1 : 0) << platform::ToNativePath(c.pattern);
        EXPECT_EQ(book->searchHit, c.found ? 2 : 1);
    }
}

}  // namespace
