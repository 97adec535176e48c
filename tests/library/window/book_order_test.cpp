// The order of the listed books: sort set keys, column headings and the special modes.

#include <gtest/gtest.h>

#include "fake_catalogue.h"
#include "library/window/book_list.h"
#include "library/window/book_order.h"
#include "tests/support/wide_text.h"

using window_test::FakeCatalogue;
using window_test::kAuthors;
using window_test::kLastAccess;
using window_test::kSeries;
using window_test::kTitle;
using Titles = std::vector<std::u16string>;

namespace {

// Set A at its defaults: Author, Series, Title, FileName.
const std::vector<SortKey> kSetA = {{3, false}, {9, false}, {4, false}, {1, false}};

struct OrderFixture {
    FakeCatalogue cat;
    BookOrder order;
    OrderFixture() {
        order.sortKeys = kSetA;
        cat.library.bookOrder = &CompareBooksCallback;
        cat.library.bookOrderData = &order;
    }
    void ListAll() {
        for (QivLibraryFile* b = cat.library.firstBook; b; b = b->next) cat.library.AddToView(b);
    }
};

TEST(BookOrder, SeriesNumbersSortAsNumbersAndUnnumberedLast) {
    OrderFixture f;
    f.cat.Add({{kTitle, u"ten"}, {kAuthors, u"Ann"}, {kSeries, u"Cycle\\10"}});
    f.cat.Add({{kTitle, u"loose"}, {kAuthors, u"Ann"}, {kSeries, u"Cycle\\Extra"}});
    f.cat.Add({{kTitle, u"two"}, {kAuthors, u"Ann"}, {kSeries, u"Cycle\\2"}});
    f.cat.Add({{kTitle, u"first author"}, {kAuthors, u"Aaron"}, {kSeries, u"Zeta\\9"}});
    f.ListAll();
    EXPECT_EQ(f.cat.OrderedTitles(), (Titles{u"first author", u"two", u"ten", u"loose"}));
}

TEST(BookOrder, HeadingClicksSortThenReverseWithTheSetBreakingTies) {
    OrderFixture f;
    f.cat.Add({{kTitle, u"B"}, {kAuthors, u"Zed"}});
    f.cat.Add({{kTitle, u"A"}, {kAuthors, u"Kim"}});
    f.cat.Add({{kTitle, u"b"}, {kAuthors, u"Abe"}});  // equal title without case: author decides
    f.ListAll();
    f.order.ClickHeading(4);
    EXPECT_EQ(f.cat.OrderedTitles(), (Titles{u"A", u"b", u"B"}));
    f.order.ClickHeading(4);
    EXPECT_EQ(f.cat.OrderedTitles(), (Titles{u"b", u"B", u"A"}));
}

TEST(BookOrder, KeysThatCompareNothingLetTheNextDecide) {
    OrderFixture f;
    f.order.sortKeys = {{13, false}, {-1, false}, {0, false}, {4, true}};
    f.cat.Add({{kTitle, u"a"}});
    f.cat.Add({{kTitle, u"c"}});
    f.cat.Add({{kTitle, u"b"}});
    f.ListAll();
    EXPECT_EQ(f.cat.OrderedTitles(), (Titles{u"c", u"b", u"a"}));
}

TEST(BookOrder, LastBooksShowsTheNewestFirstAndUnstampedLast) {
    OrderFixture f;
    f.cat.Add({{kTitle, u"never"}});
    f.cat.Add({{kTitle, u"old"}, {kLastAccess, u"2023-05-01  08:00:00"}});
    f.cat.Add({{kTitle, u"new"}, {kLastAccess, u"2024-01-01  08:00:00"}});
    BookListServices nothing;
    QivLibraryIndexItem last;
    last.number = kNodeLastBooks;
    f.order.specialMode = BuildBookList(f.cat.library, &last, 0, nothing);
    EXPECT_EQ(f.cat.OrderedTitles(), (Titles{u"new", u"old", u"never"}));
}

TEST(BookOrder, NumberTextsCompareByLengthThenText) {
    EXPECT_LT(CompareNumberTexts("9", "10"), 0);
    EXPECT_GT(CompareNumberTexts("123", "99"), 0);
    EXPECT_EQ(CompareNumberTexts("42", "42"), 0);
    EXPECT_LT(CompareNumberTexts("", "0"), 0);
}

TEST(BookOrder, CriteriaModeWithoutActiveRowsKeepsEverythingEqual) {
    FakeCatalogue cat;
    QivLibraryFile* a = cat.Add({{kTitle, u"a"}, {kAuthors, u"X"}});
    QivLibraryFile* b = cat.Add({{kTitle, u"b"}, {kAuthors, u"Y"}});
    BookOrder order;
    order.sortKeys = kSetA;
    order.specialMode = kSortCriteria;
    EXPECT_EQ(CompareBooks(order, *a, *b), 0);
    order.criteria = {{4, true}};
    EXPECT_LT(CompareBooks(order, *a, *b), 0);
}

}  // namespace
