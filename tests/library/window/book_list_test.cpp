// Which books each kind of tree node lists.

#include <gtest/gtest.h>

#include "fake_catalogue.h"
#include "catalogue/name_index.h"
#include "library/window/book_list.h"
#include "library/window/book_order.h"
#include "tests/support/wide_text.h"

using window_test::FakeCatalogue;

namespace {

// One tree node and the list expected for it. The kind, name and level fill the index item, while
// hierarchy goes to BuildBookList as an argument of its own.
struct NodeCase {
    const char* what;
    int32_t kind;
    std::u16string name;
    int32_t level;
    int32_t hierarchy;
    std::vector<std::u16string> titles;  // sorted
    // The expected return value of BuildBookList. It stands last with a default, so that only a
    // node with an order of its own, such as last read, has to give it.
    int32_t sortMode = kSortNormal;
};

// SetUp fills a new catalogue with the same twelve books for each case, most of them chosen as
// near misses for some node.
class BookListTest : public ::testing::TestWithParam<NodeCase> {
protected:
    void SetUp() override {
        using namespace window_test;
        // The second argument is the percentage read. 99 and 98 lie on either side of the limit
        // between read and not read.
        cat.Add({{kTitle, u"read99"}}, 99);
        cat.Add({{kTitle, u"read98"}}, 98);
        cat.Add({{kTitle, u"opened at 0"}, {kLastRead, u"2024-01-02  10:00:00"}}, 0);
        cat.Add({{kTitle, u"opened at 50"}, {kLastRead, u"2024-01-02  10:00:00"}}, 50);
        // The backslash makes "2" and "Part 1" sub-series of Cycle. "Cycles" merely starts with
        // the same letters and must not be listed with them.
        cat.Add({{kTitle, u"cycle 2"}, {kAuthors, u"Ann Author"}, {kSeries, u"Cycle\\2"}});
        cat.Add({{kTitle, u"cycle part"}, {kAuthors, u"Ann Author"}, {kSeries, u"Cycle\\Part 1"}});
        cat.Add({{kTitle, u"cycles"}, {kAuthors, u"Ann Author"}, {kSeries, u"Cycles"}});
        // Near misses for the letter node A: "ann other" begins with a small letter, and the
        // author "A" is a single unit where two are needed.
        cat.Add({{kTitle, u"other ann"}, {kAuthors, u"ann other"}});
        cat.Add({{kTitle, u"one letter"}, {kAuthors, u"A"}});
        cat.Add({{kTitle, u"fiction"}, {kCategories, u"Fiction"}});
        // Two categories, one to a line. The second puts the book under Fiction although the case
        // differs.
        cat.Add({{kTitle, u"fantasy"}, {kCategories, u"Poetry\r\nfiction\\Fantasy"}});
        cat.Add({{kTitle, u"fictional"}, {kCategories, u"Fictional"}});
    }
    FakeCatalogue cat;
    BookListServices nothing;
};

TEST_P(BookListTest, ListsTheBooksOfTheNode) {
    const NodeCase& c = GetParam();
    QivLibraryIndexItem entry;
    entry.number = c.kind;
    entry.name = QivWideString(c.name);
    entry.value = c.level;
    EXPECT_EQ(BuildBookList(cat.library, &entry, c.hierarchy, nothing), c.sortMode);
    EXPECT_EQ(cat.ListedTitles(), c.titles);
    // The count has to agree with the titles, so an entry counted but not listed would be noticed.
    EXPECT_EQ(cat.library.viewCount, int32_t(c.titles.size()));
}

// Tabs part the levels of a name: with hierarchy 0 "Ann Author\tCycle" is author and series, with
// hierarchy 1 "A\tAnn Author" is letter and author. The unknown category lists nine of the twelve
// books, all but the three that have a category.
const std::vector<NodeCase> kNodeCases = {
    {"read at 99 or more", kNodeRead, u"", 0, 0, {u"read99"}},
    {"not read below 99", kNodeNotRead, u"", 0, 0,
     {u"cycle 2", u"cycle part", u"cycles", u"fantasy", u"fiction", u"fictional", u"one letter", u"opened at 0",
      u"opened at 50", u"other ann", u"read98"}},
    {"last read needs a percent", kNodeLastRead, u"", 0, 0, {u"opened at 50"}, kSortLastRead},
    {"series and its sub-series, not a longer name", kNodeAuthor, u"Ann Author\tCycle", 2, 0,
     {u"cycle 2", u"cycle part"}},
    {"the author alone, any case", kNodeAuthor, u"ANN AUTHOR", 1, 0, {u"cycle 2", u"cycle part", u"cycles"}},
    {"author under a letter", kNodeAuthor, u"A\tAnn Author", 2, 1, {u"cycle 2", u"cycle part", u"cycles"}},
    {"letter node: exact case, two units at least", kNodeAuthor, u"\tA\t", 1, 1,
     {u"cycle 2", u"cycle part", u"cycles"}},
    {"category and sub-categories, not a longer name", kNodeCategory, u"Fiction", 1, 0, {u"fantasy", u"fiction"}},
    {"category path with levels", kNodeCategory, u"FICTION\tfantasy", 2, 0, {u"fantasy"}},
    {"unknown category", kNodeCategoryUnknown, u"", 0, 0,
     {u"cycle 2", u"cycle part", u"cycles", u"one letter", u"opened at 0", u"opened at 50", u"other ann", u"read98",
      u"read99"}},
    {"found lists nothing without a search", kNodeFound, u"", 0, 0, {}},
    {"duplicates without detection", kNodeDuplicates, u"", 0, 0, {}},
    {"collection differences unconfirmed", kNodeCollectionDifferences, u"", 0, 0, {}},
    {"unknown kind", 22, u"", 0, 0, {}},
};

// Test names may hold only letters, digits and underscores, so the cases are numbered instead of
// using their descriptions.
INSTANTIATE_TEST_SUITE_P(Nodes, BookListTest, ::testing::ValuesIn(kNodeCases),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

// Goes from all books to the read ones: "kept" at 99 percent is in both lists, "gone" at 10 only
// in the first. Building the second list must not clear the selection of a book that stays.
TEST(BookList, ABookListedUnderBothNodesKeepsItsSelection) {
    FakeCatalogue cat;
    QivLibraryFile* kept = cat.Add({{window_test::kTitle, u"kept"}}, 99);
    cat.Add({{window_test::kTitle, u"gone"}}, 10);
    BookListServices nothing;
    QivLibraryIndexItem all;
    all.number = kNodeAllBooks;
    BuildBookList(cat.library, &all, 0, nothing);
    kept->selected = 1;
    QivLibraryIndexItem read;
    read.number = kNodeRead;
    BuildBookList(cat.library, &read, 0, nothing);
    EXPECT_EQ(cat.ListedTitles(), std::vector<std::u16string>{u"kept"});
    EXPECT_EQ(kept->selected, 1);
}

TEST(BookList, ANodeWithoutDataListsNothing) {
    FakeCatalogue cat;
    cat.Add({{window_test::kTitle, u"a"}});
    BookListServices nothing;
    QivLibraryIndexItem all;
    all.number = kNodeAllBooks;
    // Fills the list first, so that the count of 0 below shows that the null entry emptied it.
    BuildBookList(cat.library, &all, 0, nothing);
    BuildBookList(cat.library, nullptr, 0, nothing);
    EXPECT_EQ(cat.library.viewCount, 0);
}

}  // namespace
