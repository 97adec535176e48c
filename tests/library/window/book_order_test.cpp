// The order of the listed books: sort set keys, column headings and the special modes.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fake_catalogue.h"
#include "library/window/book_list.h"
#include "library/window/book_order.h"
#include "tests/support/wide_text.h"

using window_test::FakeCatalogue;
using window_test::kAuthors;
using window_test::kCategories;
using window_test::kLastRead;
using window_test::kSources;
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
        UseBookOrder(cat.library, order);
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

// The column whose heading carries the arrow: the one the order follows first.
TEST(BookOrder, LeadingKeyIsTheColumnTheOrderFollowsFirst) {
    const struct {
        const char* what;
        int32_t specialMode;
        int32_t heading;
        bool headingDescending;
        std::vector<SortKey> keys;
        int32_t column;
        bool descending;
    } cases[] = {
        {"set A: its first key", kSortNormal, 0, false, kSetA, 3, false},
        {"a reversed first key", kSortNormal, 0, false, {{4, true}, {3, false}}, 4, true},
        {"keys that order nothing are passed over", kSortNormal, 0, false, {{13, false}, {-1, false}, {9, true}}, 9, true},
        {"no key that orders", kSortNormal, 0, false, {{13, false}, {0, false}}, 0, false},
        {"a clicked heading before the keys", kSortNormal, 4, false, kSetA, 4, false},
        {"a clicked heading reversed", kSortNormal, 4, true, kSetA, 4, true},
        {"\"Last books\": Last Access, newest first", kSortLastAccess, 4, false, kSetA, 12, true},
        {"\"Last read\"", kSortLastRead, 0, false, kSetA, 14, true},
        {"duplicates: authors then title, no single column", kSortAuthorsTitle, 4, false, kSetA, 0, false},
        {"titles then authors", kSortTitleAuthors, 0, false, kSetA, 0, false},
        {"the comparison's criteria", kSortCriteria, 0, false, kSetA, 0, false},
    };
    for (const auto& c : cases) {
        BookOrder order;
        order.specialMode = c.specialMode;
        order.headingColumn = c.heading;
        order.headingDescending = c.headingDescending;
        order.sortKeys = c.keys;
        const SortKey leading = order.LeadingKey();
        EXPECT_EQ(leading.column, c.column) << c.what;
        EXPECT_EQ(leading.descending, c.descending) << c.what;
    }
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

// Books whose fields differ only where a key made once could part from a pairwise compare:
// case (also beyond ASCII and in titlecase letters), surrogates, empty fields, series numbers,
// number texts of different lengths, dates that differ in ASCII case, and two identical books.
struct KeyFixture {
    FakeCatalogue cat;
    std::vector<QivLibraryFile*> books;
    void Add(const window_test::Fields& fields, const char* size, int32_t percent, int32_t compression) {
        QivLibraryFile* book = cat.Add(fields, percent);
        book->sizeText = size;
        book->compression = compression;
        books.push_back(book);
    }
    KeyFixture() {
        const uint32_t kSourceSize = 48, kLetters = 49, kSourceDate = 50;
        Add({{kTitle, u"b"}, {kAuthors, u"Ann"}, {kSeries, u"Cycle\\10"}, {kCategories, u"Fiction"},
             {kSources, u"x.fb2"}, {kSourceSize, u"100"}, {kLetters, u"5000"}, {kSourceDate, u"2024-01-02  03:04:05"}},
            "100", 10, 1);
        Add({{kTitle, u"B"}, {kAuthors, u"ann"}, {kSeries, u"Cycle\\2"}, {kCategories, u"fiction"},
             {kSources, u"X.fb2"}, {kSourceSize, u"99"}, {kSourceDate, u"2024-01-02  03:04:05x"},
             {kLastAccess, u"2023-05-01  08:00:00"}},
            "9", 99, 0);
        Add({{kTitle, u"a"}, {kSeries, u"cycle\\3"}, {kSourceSize, u"09"}, {kLetters, u"120000"},
             {kSourceDate, u"2024-01-02  03:04:05X"}, {kLastRead, u"2024-02-01  10:00:00"}},
            "09", 100, 2);
        Add({{kTitle, u"\u0411"}, {kAuthors, u"\u0401\u043b\u043a\u0438\u043d"}, {kSeries, u"Cycle\\Extra"},
             {kCategories, u"Fiction\\Fantasy"}, {kLetters, u"99"}},
            "", 50, 0);
        Add({{kTitle, u"\u0431"}, {kAuthors, u"\u0451\u043b\u043a\u0438\u043d"}, {kSeries, u"\\5"},
             {kLastAccess, u"2024-01-01  08:00:00"}},
            "10", 0, -1);
        Add({{kTitle, u"\u01c5"}, {kAuthors, u"Zed\r\nAnn"}, {kSeries, u"Cycle"}, {kSources, u"\U0001d49c"}}, "10", 0, 0);
        Add({{kTitle, u"\u01c6"}, {kAuthors, u"Zed\r\nann"}, {kSources, u"\ufffd"}}, "", 0, 0);
        Add({{kTitle, u"b"}, {kAuthors, u"Ann"}, {kSeries, u"Cycle\\10"}, {kCategories, u"Fiction"},
             {kSources, u"x.fb2"}, {kSourceSize, u"100"}, {kLetters, u"5000"}, {kSourceDate, u"2024-01-02  03:04:05"}},
            "100", 10, 1);
        Add({{kTitle, u"a10"}, {kAuthors, u"Ann"}, {kSeries, u"Cycle\\-1"}}, "100", 10, 1);
    }
    // Enough books for the sort's passes over runs of equal key starts (small runs are sorted
    // by whole keys): authors, series and titles that share long starts, in and out of case.
    void AddMany() {
        const std::vector<std::u16string> authors = {u"Anderson Anne", u"anderson anne", u"Anderson Annette",
                                                     u"Anderson", u"", u"Anderson Anne\r\nZed"};
        const std::vector<std::u16string> series = {u"Cycle\\1", u"Cycle\\10", u"Cycles\\2", u"Cycle\\Part 1", u"cycle\\1", u""};
        const std::vector<std::u16string> titles = {u"Same title", u"same title", u"Same title, again", u"Same", u"Other"};
        const std::vector<const char*> sizes = {"9", "10", "100", "09", ""};
        uint32_t seed = 1;
        const auto pick = [&seed](size_t count) {
            seed = seed * 1103515245u + 12345u;
            return size_t(seed >> 16) % count;
        };
        for (int i = 0; i < 150; i++) {
            const std::u16string& author = authors[pick(authors.size())];
            const std::u16string& cycle = series[pick(series.size())];
            const std::u16string& title = titles[pick(titles.size())];
            Add({{kAuthors, author}, {kSeries, cycle}, {kTitle, title}, {kSources, title + u".fb2"}}, sizes[pick(sizes.size())],
                int32_t(pick(3)) * 50, int32_t(pick(2)));
        }
    }
    // The books' numbers in the fixture, in sorted order.
    std::vector<size_t> Numbers(const std::vector<QivLibraryFile*>& sorted) const {
        std::vector<size_t> numbers;
        for (const QivLibraryFile* book : sorted) numbers.push_back(size_t(std::find(books.begin(), books.end(), book) - books.begin()));
        return numbers;
    }
    // Sorted pairwise by CompareBooks, equal books in list order: the reference.
    std::vector<size_t> Compared(const BookOrder& order) const {
        std::vector<QivLibraryFile*> sorted = books;
        std::stable_sort(sorted.begin(), sorted.end(),
                         [&](const QivLibraryFile* a, const QivLibraryFile* b) { return CompareBooks(order, *a, *b) < 0; });
        return Numbers(sorted);
    }
    std::vector<size_t> Keyed(const BookOrder& order) const {
        std::vector<QivLibraryFile*> sorted = books;
        SortBooks(order, sorted);
        return Numbers(sorted);
    }
};

TEST(BookOrder, KeysMadeOnceSortAsThePairwiseCompareDoes) {
    KeyFixture f;
    f.AddMany();
    std::vector<std::pair<std::string, BookOrder>> orders;
    for (int32_t column = -1; column <= 32; column++) {
        for (bool descending : {false, true}) {
            BookOrder order;
            order.sortKeys = {{column, descending}};
            orders.emplace_back("column " + std::to_string(column) + (descending ? " reversed" : ""), order);
        }
        BookOrder withCase;
        withCase.specialMode = kSortCriteria;
        withCase.criteria = {{column, true}, {1, false}};
        orders.emplace_back("criterion with case, column " + std::to_string(column), withCase);
    }
    for (int32_t mode : {int32_t(kSortAuthorsTitle), int32_t(kSortTitleAuthors), int32_t(kSortLastAccess),
                         int32_t(kSortLastRead), int32_t(kSortLastModified), 4}) {
        BookOrder order;
        order.sortKeys = kSetA;
        order.specialMode = mode;
        orders.emplace_back("special mode " + std::to_string(mode), order);
    }
    for (int32_t heading : {4, 9, 20}) {
        BookOrder order;
        order.sortKeys = kSetA;
        order.ClickHeading(heading);
        orders.emplace_back("set A under heading " + std::to_string(heading), order);
        order.ClickHeading(heading);
        orders.emplace_back("set A under heading " + std::to_string(heading) + " reversed", order);
    }
    for (const auto& [name, order] : orders) {
        SCOPED_TRACE(name);
        EXPECT_EQ(f.Keyed(order), f.Compared(order));
    }
}

TEST(BookOrder, BooksWithEqualKeysKeepTheirListOrder) {
    KeyFixture f;
    BookOrder order;
    order.sortKeys = {{4, false}};  // "b" and "B" twice: equal without case
    // "b", "B", "b" (0, 1, 7) are equal without case, and so are the titlecase and small
    // letters 5 and 6, and the Cyrillic 3 and 4
    EXPECT_EQ(f.Keyed(order), (std::vector<size_t>{2, 8, 0, 1, 7, 5, 6, 3, 4}));
}

}  // namespace
